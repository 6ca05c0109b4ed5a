// vexaupdate-plan against the real run: the directory entries it plans are
// those the updater leaves, its result is the updater's for refused
// packages, and it writes nothing at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/bootmedia/flash_fixture.h"
#include "tests/harness/program_command.h"
#include "tests/updater/appliance_fixture.h"

namespace {

using updtest::Appliance;
using updtest::Boot;

const std::string kDir = Appliance::kUpdateDir;
constexpr uint32_t B = btest::kBlock;

using Entry = std::tuple<std::string, uint32_t, uint32_t, uint32_t>;  // name, base, size, length

struct PlanOut {
  int status = -1;
  std::string json;
  int result = -1;
  std::vector<Entry> oldEntries, newEntries;
  std::vector<std::string> rewritten;
};

PlanOut plan(Appliance &a) {
  a.sb.copy_in(vtest::build_dir() + "/updater/vexaupdate-plan", "/usr/bin/vexaupdate-plan");
  vtest::RunResult r = a.sb.run({"/usr/bin/vexaupdate-plan", "--json", kDir});
  PlanOut p;
  p.status = r.status;
  p.json = r.out;
  std::smatch m;
  if (std::regex_search(p.json, m, std::regex(R"(^\{"result":(\d+),)"))) p.result = std::stoi(m[1]);
  static const std::regex part(
      R"re(\{"name":"([^"]*)","rewrite":(true|false),"old":\{"base":(\d+),"size":(\d+),"length":(\d+)\},"new":\{"base":(\d+),"size":(\d+),"length":(\d+)\}\})re");
  for (std::sregex_iterator it(p.json.begin(), p.json.end(), part), end; it != end; ++it) {
    const auto &x = *it;
    auto u = [&](int i) { return static_cast<uint32_t>(std::stoul(x[i].str())); };
    p.oldEntries.emplace_back(x[1].str(), u(3), u(4), u(5));
    p.newEntries.emplace_back(x[1].str(), u(6), u(7), u(8));
    if (x[2].str() == "true") p.rewritten.push_back(x[1].str());
  }
  a.sb.clear_syslog();
  return p;
}

// The FIS directory as the flash holds it.
std::vector<Entry> directory(const Appliance &a) {
  std::string fis = a.sb.read(a.flashDevices.back());
  std::vector<Entry> out;
  for (size_t at = 0; at + 256 <= fis.size() && static_cast<unsigned char>(fis[at]) != 0xFF;
       at += 256) {
    uint32_t f[5];
    std::memcpy(f, fis.data() + at + 16, sizeof f);
    out.emplace_back(std::string(fis.data() + at, ::strnlen(fis.data() + at, 16)), f[0], f[2], f[4]);
  }
  return out;
}

// Everything the plan could write to: files below these directories, and the mounts.
std::map<std::string, std::string> state(const Appliance &a) {
  std::map<std::string, std::string> out;
  for (const char *dir : {"/tmp", "/var", "/volume1", "/etc"}) {
    std::string base = a.sb.host_path(dir);
    for (const auto &e : std::filesystem::recursive_directory_iterator(base)) {
      std::string key = e.path().string().substr(base.size() - std::strlen(dir));
      out[key] = e.is_regular_file() && !e.is_symlink()
                     ? a.sb.read(key)
                     : (e.is_symlink() ? "link" : "dir");
    }
  }
  out["mounts"] = a.sb.read("/proc/mounts");
  return out;
}

struct Agree {
  const char *name;
  Boot boot;
  std::function<void(Appliance &)> images;  // images of the update beyond the fixture's
  std::vector<std::string> rewritten;
  int status;
};

TEST(UpdatePlan, NewDirectoryEntriesAreThoseTheUpdateWrites) {
  const Agree cases[] = {
      {"standard: zImage and rd.bin", Boot::kStandardFlash, [](Appliance &) {},
       {"zImage", "rd.gz"}, 0},
      {"standard: zImage grows by two blocks, AllLib.tgz gives them",
       Boot::kStandardFlash,
       [](Appliance &a) {
         a.sb.write(kDir + "/zImage", btest::pattern(10 * B - 5, 21));
         a.sb.write(kDir + "/AllLib.tgz", btest::pattern(4 * B, 22));
       },
       {"zImage", "rd.gz", "AllLib.tgz"}, 0},
      {"junior: zImage grows by one block, rd.gz gives it", Boot::kJuniorFlash,
       [](Appliance &a) { a.sb.write(kDir + "/zImage", btest::pattern(9 * B, 23)); },
       {"zImage", "rd.gz"}, 0},
      {"standard: a moved partition whose image the update lacks", Boot::kStandardFlash,
       [](Appliance &a) { a.sb.write(kDir + "/zImage", btest::pattern(10 * B, 24)); },
       {"zImage", "rd.gz", "AllLib.tgz"}, 20},
  };
  for (const Agree &c : cases) {
    SCOPED_TRACE(c.name);
    Appliance a(c.boot);
    a.add_update(updtest::newer_update());
    c.images(a);
    std::vector<Entry> before = directory(a);
    auto untouched = state(a);
    PlanOut p = plan(a);
    EXPECT_TRUE(state(a) == untouched) << "the plan wrote something";
    EXPECT_EQ(p.status, c.status) << p.json;
    EXPECT_EQ(p.result, c.status);
    EXPECT_EQ(p.oldEntries, before);
    EXPECT_EQ(p.rewritten, c.rewritten);

    updtest::Outcome o = a.run();
    EXPECT_EQ(o.status, c.status);
    // After a failed write the flash is rolled back to the old entries.
    EXPECT_EQ(directory(a), c.status == 0 ? p.newEntries : p.oldEntries);
  }
}

TEST(UpdatePlan, BootPartitionImages) {
  Appliance a(Boot::kBootPartition);
  a.add_update(updtest::newer_update());
  auto untouched = state(a);
  PlanOut p = plan(a);
  EXPECT_TRUE(state(a) == untouched) << "the plan wrote something";
  EXPECT_EQ(p.status, 0);
  EXPECT_NE(p.json.find(R"("media":"bootpart","partitions":[],"images":[{"name":"zImage","rewrite":true,"size":310000},{"name":"rd.bin","rewrite":true,"size":520000},{"name":"vendor","rewrite":false,"size":0}])"),
            std::string::npos)
      << p.json;
  EXPECT_EQ(a.run().status, 0);
}

void host_sh(const std::string &cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

// A key pair made by minisign beside the root; with `trusted`, the public
// key is installed as a trusted update key of the appliance.
std::string make_key(Appliance &a, const std::string &name, bool trusted) {
  std::string keys = a.sb.host_path("/var/lib/keys");
  std::filesystem::create_directories(keys);
  host_sh("minisign -G -W -p " + keys + "/" + name + ".pub -s " + keys + "/" + name +
          ".sec >/dev/null");
  if (trusted) {
    a.sb.write("/usr/vexa/etc/update-keys/" + name + ".pub",
               a.sb.read("/var/lib/keys/" + name + ".pub"));
  }
  return keys + "/" + name + ".sec";
}

// The manifest of the update directory, signed with the secret key.
void sign_update(Appliance &a, const std::string &secret) {
  host_sh("cd '" + a.sb.host_path(kDir) +
          "' && find . -type f -printf '%P\\n' | LC_ALL=C sort | xargs -d '\\n' sha256sum -- "
          "> /tmp/m.$$ && mv /tmp/m.$$ manifest.sha256 && minisign -S -s " + secret +
          " -m manifest.sha256 >/dev/null");
}

void signed_by_trusted_key(Appliance &a) { sign_update(a, make_key(a, "trusted", true)); }

// One FIS directory entry's field (0 base, 2 size, 4 data length) changed in flash.
void set_directory_field(Appliance &a, const std::string &name, int field, uint32_t value) {
  const std::string dev = a.flashDevices.back();
  std::string fis = a.sb.read(dev);
  for (size_t at = 0; at + 256 <= fis.size(); at += 256) {
    if (std::string(fis.data() + at, ::strnlen(fis.data() + at, 16)) != name) continue;
    std::memcpy(fis.data() + at + 16 + 4 * field, &value, sizeof value);
    a.sb.write(dev, fis);
    return;
  }
  ADD_FAILURE() << name << " is not in the directory";
}

struct Refusal {
  const char *name;
  std::function<void(updtest::Version &)> version;
  std::function<void(Appliance &)> damage;
  int status;
};

// Each refused package on a flash model and a boot-partition model: the plan
// gives the updater's result and writes nothing.
TEST(UpdatePlan, RefusedPackagesGiveTheUpdatersResult) {
  const Refusal cases[] = {
      {"wrong model", [](updtest::Version &v) { v.unique = "vexa_other"; }, nullptr, 12},
      {"old build", [](updtest::Version &v) { v.build = "2100"; }, nullptr, 10},
      {"no space on the system partition", [](updtest::Version &v) { v.extractKB = 900000; },
       nullptr, 16},
      {"VERSION changed after signing (manifest mismatch)", nullptr,
       [](Appliance &a) {
         signed_by_trusted_key(a);
         a.sb.write(kDir + "/VERSION", a.sb.read(kDir + "/VERSION") + "# changed\n");
       },
       27},
      {"bad signature: its bytes changed", nullptr,
       [](Appliance &a) {
         signed_by_trusted_key(a);
         std::string sig = a.sb.read(kDir + "/manifest.sha256.minisig");
         size_t at = sig.find('\n') + 1 + 40;  // inside the signature of line 2
         sig[at] = sig[at] == 'A' ? 'B' : 'A';
         a.sb.write(kDir + "/manifest.sha256.minisig", sig);
       },
       27},
      {"bad signature: signed by an untrusted key", nullptr,
       [](Appliance &a) {
         make_key(a, "trusted", true);
         sign_update(a, make_key(a, "stranger", false));
       },
       27},
      // The images are checked before the flash directory is read: both
      // refuse here, and the images' result (19) is the one.
      {"an image that is a link, and a torn flash directory", nullptr,
       [](Appliance &a) {
         std::filesystem::remove(a.sb.host_path(kDir + "/zImage"));
         a.sb.symlink("/etc/shadow", kDir + "/zImage");
         if (a.boot != Boot::kBootPartition) {
           for (const Entry &e : directory(a)) {
             if (std::get<0>(e) == "zImage") {
               set_directory_field(a, "zImage", 2, std::get<2>(e) + B);  // over rd.gz
             }
           }
         }
       },
       19},
      {"an image that does not match checksum.vexa", nullptr,
       [](Appliance &a) {
         if (a.boot != Boot::kBootPartition) {
           host_sh("cd '" + a.sb.host_path(kDir) + "' && " +
                   vtest::program_command(vtest::build_dir() + "/tools/vexacksum") +
                   " . zImage rd.bin >/dev/null");
         }
         std::string img = a.sb.read(kDir + "/rd.bin");
         img[1000] ^= 0x40;
         a.sb.write(kDir + "/rd.bin", img);
       },
       19},
  };
  for (Boot boot : {Boot::kStandardFlash, Boot::kBootPartition}) {
    for (const Refusal &c : cases) {
      SCOPED_TRACE(std::string(boot == Boot::kBootPartition ? "boot partition: " : "flash: ") +
                   c.name);
      Appliance a(boot);
      updtest::Version v = updtest::newer_update();
      if (c.version) c.version(v);
      a.add_update(v);
      if (c.damage) c.damage(a);
      if (::testing::Test::HasFatalFailure()) return;
      auto untouched = state(a);
      PlanOut p = plan(a);
      EXPECT_TRUE(state(a) == untouched) << "the plan wrote something";
      EXPECT_EQ(p.result, c.status) << p.json;
      EXPECT_EQ(p.status, c.status);
      EXPECT_EQ(a.run().status, c.status);
      if (c.status == 27) {
        EXPECT_NE(p.json.find(R"("signature":"refused")"), std::string::npos) << p.json;
      }
    }
  }
}

// An interrupted run left its journal: the plan says the run would recover
// first, plans from the directory the recovery puts back (the one before the
// interrupted run), and that is what the run then writes over.
TEST(UpdatePlan, PendingRecoveryIsReported) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  const std::vector<Entry> before = directory(a);
  PlanOut clean = plan(a);
  EXPECT_NE(clean.json.find(R"("recovery":false)"), std::string::npos) << clean.json;

  a.env["VEXA_FLASHSIM_FAULTS"] = "tear-write@/dev/mtd2:1";  // the power goes in the ramdisk's write
  ASSERT_EQ(a.run().status, 137);
  a.env.erase("VEXA_FLASHSIM_FAULTS");
  ASSERT_NE(directory(a), before) << "the interrupted run left the directory as it was";
  auto untouched = state(a);
  PlanOut p = plan(a);
  EXPECT_TRUE(state(a) == untouched) << "the plan wrote something";
  EXPECT_EQ(p.status, 0) << p.json;
  EXPECT_NE(p.json.find(R"("recovery":true)"), std::string::npos) << p.json;
  EXPECT_EQ(p.oldEntries, before);
  EXPECT_EQ(p.newEntries, clean.newEntries);
  a.sb.copy_in(vtest::build_dir() + "/updater/vexaupdate-plan", "/usr/bin/vexaupdate-plan");
  vtest::RunResult text = a.sb.run({"/usr/bin/vexaupdate-plan", kDir});
  EXPECT_NE(text.out.find("recovery   pending: an interrupted update did not end"),
            std::string::npos)
      << text.out;

  EXPECT_EQ(a.run().status, 0);
  EXPECT_EQ(directory(a), p.newEntries);
}

// The same interrupted run, but its journal is not on the updater's record
// (as one that came with an uploaded directory): the run ignores it, and the
// plan reports no pending recovery and the run's result.
TEST(UpdatePlan, JournalNotOnTheRecordIsNoPendingRecovery) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  a.env["VEXA_FLASHSIM_FAULTS"] = "tear-write@/dev/mtd2:1";
  ASSERT_EQ(a.run().status, 137);
  a.env.erase("VEXA_FLASHSIM_FAULTS");
  ASSERT_TRUE(a.sb.exists("/usr/vexa/etc/private/update.journal.sha256"));
  ASSERT_EQ(::unlink(a.sb.host_path("/usr/vexa/etc/private/update.journal.sha256").c_str()), 0);
  PlanOut p = plan(a);
  EXPECT_NE(p.json.find(R"("recovery":false)"), std::string::npos) << p.json;
  EXPECT_EQ(a.run().status, p.status) << p.json;
}

// A journal the run cannot understand stops it (18) with nothing touched;
// the plan gives the same result, on both media.
TEST(UpdatePlan, UnreadableJournalGivesTheUpdatersResult) {
  for (Boot boot : {Boot::kStandardFlash, Boot::kBootPartition}) {
    SCOPED_TRACE(boot == Boot::kBootPartition ? "boot partition" : "flash");
    Appliance a(boot);
    a.add_update(updtest::newer_update());
    a.sb.write(kDir + "/update.journal", "vexaupdate-journal 1\nstate flashing\nbogus 1\n");
    PlanOut p = plan(a);
    EXPECT_EQ(p.status, 18) << p.json;
    EXPECT_EQ(a.run().status, 18);
  }
}

TEST(UpdatePlan, UsageErrors) {
  vtest::Sandbox sb;
  sb.copy_in(vtest::build_dir() + "/updater/vexaupdate-plan", "/usr/bin/vexaupdate-plan");
  EXPECT_EQ(sb.run({"/usr/bin/vexaupdate-plan"}).status, 2);
  EXPECT_EQ(sb.run({"/usr/bin/vexaupdate-plan", "--jsn", "/x"}).status, 2);
  EXPECT_EQ(sb.run({"/usr/bin/vexaupdate-plan", "/x", "/y"}).status, 2);
  vtest::RunResult help = sb.run({"/usr/bin/vexaupdate-plan", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: vexaupdate-plan [--json] UPDATE_DIR"), std::string::npos);
}

}  // namespace
