// Signed updates on a flash model and a boot-partition model, with keys and
// signatures made by the real minisign: every package the policy refuses
// ends the run at the analysis with result 27 and a system-log line naming
// the cause, and leaves flash, boot partition and volume as they were.
#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/read_file.h"
#include "tests/harness/program_command.h"
#include "tests/updater/appliance_fixture.h"

namespace {

using updtest::Appliance;
using updtest::Boot;

// Each case builds a package in the appliance's update directory. It makes minisign keys on the
// host with Keys, trusts some of them by copying public keys into the key directory, writes and
// signs a manifest, and may then damage a file. run_cases resets both directories, runs the case's
// prepare step, snapshots flash, boot image and volume as Media, and runs the updater. Refused
// cases must end at A:-27, log their cause and leave Media equal; accepted ones end at R:0 and
// change it.
const std::string kDir = Appliance::kUpdateDir;
// Any file in this directory counts as an installed key, even one that does not parse, as the
// damaged-key case shows.
constexpr const char *kKeyDir = "/usr/vexa/etc/update-keys";

std::string q(const std::string &s) { return "'" + s + "'"; }

// An ASSERT here only leaves host_sh itself, so callers check HasFatalFailure before going on.
void host_sh(const std::string &cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

// Key pairs made by minisign (no password) on the host, beside the sandbox root.
class Keys {
 public:
  // Keys are made without a password (-W) and kept under /var/lib/keys of the sandbox, apart from
  // kKeyDir. Only the keys passed to trust are installed.
  explicit Keys(Appliance &a) : a_(a), dir_(a.sb.host_path("/var/lib/keys")) {
    std::filesystem::create_directories(dir_);
    for (const char *name : {"first", "second", "stranger"}) {
      host_sh("minisign -G -W -p " + q(pub(name)) + " -s " + q(sec(name)) + " >/dev/null");
    }
  }
  std::string pub(const std::string &name) const { return dir_ + "/" + name + ".pub"; }
  std::string sec(const std::string &name) const { return dir_ + "/" + name + ".sec"; }
  // Installs the public key as a trusted update key of the appliance.
  void trust(const std::string &name) {
    a_.sb.write(std::string(kKeyDir) + "/" + name + ".pub", vtest::read_file(pub(name)));
  }

 private:
  Appliance &a_;
  std::string dir_;
};

// The manifest as the package builder writes it.
void write_manifest(Appliance &a) {
  // find's %P drops the leading ./ and the C-locale sort fixes the order. The manifest is written
  // to /tmp and moved in afterwards, because a redirection straight into manifest.sha256 would
  // create it before find runs, and find would then list it.
  host_sh("cd " + q(a.sb.host_path(kDir)) +
          " && find . -type f -printf '%P\\n' | LC_ALL=C sort | xargs -d '\\n' sha256sum -- "
          "> /tmp/manifest.$$ && mv /tmp/manifest.$$ manifest.sha256");
}

void sign(Appliance &a, const Keys &keys, const std::string &name, bool legacy = false) {
  std::string m = a.sb.host_path(kDir + "/manifest.sha256");
  // -l makes a legacy signature, and -x puts it beside the manifest as manifest.sha256.minisig,
  // the name the refusals report as missing.
  host_sh("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + q(keys.sec(name)) + " -m " +
          q(m) + " -x " + q(m + ".minisig") + " >/dev/null");
}

void flip_byte(Appliance &a, const std::string &file, size_t at) {
  std::string data = a.sb.read(kDir + "/" + file);
  // Toggling the lowest bit always changes the byte. at must lie inside the file.
  data[at] ^= 0x01;
  a.sb.write(kDir + "/" + file, data);
}

// Every file below a directory of the root, with its content.
std::map<std::string, std::string> tree(const Appliance &a, const std::string &dir) {
  std::map<std::string, std::string> out;
  std::string base = a.sb.host_path(dir);
  for (const auto &e : std::filesystem::recursive_directory_iterator(base)) {
    // Keys keep the leading slash, e.g. /dir/file. Links are recorded by their target text and
    // never followed, so a link cannot pull outside content into the snapshot.
    std::string rel = e.path().string().substr(base.size());
    if (e.is_symlink()) {
      out[rel] = "-> " + std::filesystem::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      out[rel] = vtest::read_file(e.path().string());
    } else {
      out[rel] = "dir";
    }
  }
  return out;
}

// Flash partitions, boot-partition image and data volume.
struct Media {
  std::map<std::string, std::string> flash;
  std::string bootImage;
  std::map<std::string, std::string> volume;
  bool operator==(const Media &) const = default;
};

Media media(const Appliance &a) {
  Media m;
  m.flash = a.flash();
  // Flash appliances have no boot image, so this field stays empty on both sides and compares
  // equal.
  if (a.boot == Boot::kBootPartition) m.bootImage = a.sb.read("/var/lib/images/vexaboot2.img");
  m.volume = tree(a, "/volume1");
  return m;
}

struct Case {
  const char *name;
  std::function<void(Appliance &, Keys &)> prepare;  // keys, manifest, signature, damage
  int status;
  const char *cause;  // in the refusal line; nullptr for an accepted package
};

// The fixed prefix and the cause must stand in the same system-log line.
bool logged_refusal(const updtest::Outcome &o, const std::string &cause) {
  for (const std::string &line : o.syslog) {
    if (line.find("the update is refused: ") != std::string::npos &&
        line.find(cause) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The package signed by `first`, which the appliance trusts.
void signed_by_first(Appliance &a, Keys &k) {
  k.trust("first");
  write_manifest(a);
  sign(a, k, "first");
}

// Accepted cases expect status 0 and no cause. Every refused case expects 27 and a text that the
// refusal line must contain. Without any installed key, a package that carries a manifest is still
// checked against it.
const Case kCases[] = {
    {"good package", signed_by_first, 0, nullptr},
    {"good package, legacy signature",
     [](Appliance &a, Keys &k) {
       k.trust("first");
       write_manifest(a);
       sign(a, k, "first", true);
     },
     0, nullptr},
    {"two trusted keys, signed by the second",
     [](Appliance &a, Keys &k) {
       k.trust("first");
       k.trust("second");
       write_manifest(a);
       sign(a, k, "second");
     },
     0, nullptr},
    {"no key and no manifest", [](Appliance &, Keys &) {}, 0, nullptr},
    {"no key, a manifest that matches", [](Appliance &a, Keys &) { write_manifest(a); }, 0,
     nullptr},
    {"changed image",
     [](Appliance &a, Keys &k) {
       signed_by_first(a, k);
       flip_byte(a, "zImage", 4321);
     },
     27, "zImage does not match"},
    {"changed archive",
     [](Appliance &a, Keys &k) {
       signed_by_first(a, k);
       flip_byte(a, "hda1.tgz", 20);
     },
     27, "hda1.tgz does not match"},
    {"changed VERSION",
     [](Appliance &a, Keys &k) {
       signed_by_first(a, k);
       a.sb.write(kDir + "/VERSION", a.sb.read(kDir + "/VERSION") + "\n");
     },
     27, "VERSION does not match"},
    {"changed hook script",
     [](Appliance &a, Keys &k) {
       signed_by_first(a, k);
       a.sb.write(kDir + "/uboot_do_upd.sh", "#!/bin/sh\ndd if=/dev/zero of=/dev/mtd0\n", 0755);
     },
     27, "uboot_do_upd.sh does not match"},
    {"changed package archive",
     [](Appliance &a, Keys &k) {
       signed_by_first(a, k);
       flip_byte(a, "packages/pkg1.spk", 0);
     },
     27, "packages/pkg1.spk does not match"},
    {"a file the manifest does not list",
     [](Appliance &a, Keys &k) {
       signed_by_first(a, k);
       a.sb.write(kDir + "/RedBoot.msys", "boot loader");
     },
     27, "RedBoot.msys is not listed"},
    {"a listed file that is missing",
     [](Appliance &a, Keys &k) {
       signed_by_first(a, k);
       a.sb.write(kDir + "/indexdb.tgz", "");
       // The file is removed after signed_by_first has listed it, leaving a listed name with
       // nothing behind it.
       std::filesystem::remove(a.sb.host_path(kDir + "/indexdb.tgz"));
     },
     27, "indexdb.tgz is listed in manifest.sha256 but missing"},
    {"a link in place of a listed file",
     [](Appliance &a, Keys &k) {
       signed_by_first(a, k);
       std::filesystem::remove(a.sb.host_path(kDir + "/indexdb.tgz"));
       a.sb.symlink("/etc/shadow", kDir + "/indexdb.tgz");
     },
     27, "indexdb.tgz is not a regular file"},
    {"changed manifest",
     [](Appliance &a, Keys &k) {
       signed_by_first(a, k);
       flip_byte(a, "zImage", 4321);
       // Listing the files again makes every hash match, so only the old signature over the old
       // manifest can catch the change.
       write_manifest(a);  // listed again, the signature kept
     },
     27, "the signature of manifest.sha256 does not verify"},
    {"changed signature",
     [](Appliance &a, Keys &k) {
       signed_by_first(a, k);
       std::string sig = a.sb.read(kDir + "/manifest.sha256.minisig");
       size_t line2 = sig.find('\n') + 1;
       // One character on the signature file's second line is swapped between A and B, so it
       // always differs from before.
       sig[line2 + 40] = sig[line2 + 40] == 'A' ? 'B' : 'A';
       a.sb.write(kDir + "/manifest.sha256.minisig", sig);
     },
     27, "does not verify"},
    {"changed trusted comment",
     [](Appliance &a, Keys &k) {
       signed_by_first(a, k);
       std::string sig = a.sb.read(kDir + "/manifest.sha256.minisig");
       // 18 is the length of the searched text, so the x lands at the start of the comment text
       // itself.
       size_t at = sig.find("\ntrusted comment: ") + 18;
       sig.insert(at, "x");
       a.sb.write(kDir + "/manifest.sha256.minisig", sig);
     },
     27, "the trusted comment of the signature does not verify"},
    {"signed by an untrusted key",
     [](Appliance &a, Keys &k) {
       k.trust("first");
       write_manifest(a);
       sign(a, k, "stranger");
     },
     27, "which is not a trusted update key"},
    {"no signature while a key is installed",
     [](Appliance &a, Keys &k) {
       k.trust("first");
       write_manifest(a);
     },
     27, "manifest.sha256.minisig is missing"},
    {"no manifest while a key is installed", [](Appliance &, Keys &k) { k.trust("first"); }, 27,
     "manifest.sha256 is missing"},
    {"a damaged key file still asks for a signature",
     [](Appliance &a, Keys &) {
       // The damaged file is the only one in the key directory. The package is still refused for
       // its missing signature rather than taken unchecked.
       a.sb.write(std::string(kKeyDir) + "/broken.pub", "not a key\n");
       write_manifest(a);
     },
     27, "manifest.sha256.minisig is missing"},
    {"no key, a manifest that does not match",
     [](Appliance &a, Keys &) {
       write_manifest(a);
       flip_byte(a, "rd.bin", 99);
     },
     27, "rd.bin does not match"},
};

class SignedUpdate : public ::testing::TestWithParam<Boot> {};

// A fresh update directory and key directory for the next case.
void reset(Appliance &a) {
  // Both directories go, so the keys, manifest and signature of one case cannot carry over to the
  // next on a shared appliance.
  std::filesystem::remove_all(a.sb.host_path(kDir));
  std::filesystem::remove_all(a.sb.host_path(kKeyDir));
  a.add_update(updtest::newer_update());
  a.sb.write(kDir + "/uboot_do_upd.sh", "#!/bin/sh\nexit 0\n", 0755);
}

// Accepted packages each get an appliance of their own; the refused ones
// share one, since each leaves it as it was (checked every time).
void run_cases(Boot boot, bool accepted) {
  std::unique_ptr<Appliance> shared;
  std::unique_ptr<Keys> sharedKeys;
  for (const Case &c : kCases) {
    if ((c.status == 0) != accepted) continue;
    SCOPED_TRACE(c.name);
    std::unique_ptr<Appliance> own;
    std::unique_ptr<Keys> ownKeys;
    // own is made for each accepted case and for the first refused one, which then becomes the
    // shared appliance for all later refused cases.
    if (accepted || !shared) {
      own = std::make_unique<Appliance>(boot);
      ownKeys = std::make_unique<Keys>(*own);
    }
    if (!accepted && !shared) {
      shared = std::move(own);
      sharedKeys = std::move(ownKeys);
    }
    Appliance &a = accepted ? *own : *shared;
    Keys &keys = accepted ? *ownKeys : *sharedKeys;
    reset(a);
    c.prepare(a, keys);
    // A failed host command inside prepare has recorded a fatal failure without leaving this
    // function, so the run stops here.
    if (::testing::Test::HasFatalFailure()) return;
    // The snapshot is taken after prepare, so any later difference comes from the run alone.
    Media before = media(a);

    updtest::Outcome o = a.run();
    EXPECT_EQ(o.status, c.status);
    // back() needs at least one progress report.
    ASSERT_FALSE(o.progress.empty());
    if (c.cause) {
      EXPECT_EQ(o.progress.back(), "A:-27");
      EXPECT_TRUE(logged_refusal(o, c.cause)) << ::testing::PrintToString(o.syslog);
      EXPECT_TRUE(media(a) == before) << "a refused update changed the boot media or the volume";
      EXPECT_NE(o.updateLog.find("Failed to accomplish the update! (errno = 27)"),
                std::string::npos);
    } else {
      EXPECT_EQ(o.progress.back(), "R:0");
      // An accepted package must leave the media changed, which shows the update was written.
      EXPECT_FALSE(media(a) == before);
    }
  }
}

TEST_P(SignedUpdate, AcceptedPackagesAreWritten) { run_cases(GetParam(), true); }

// The package builder itself: tools/mkupdate lists every file it writes in
// the manifest (as sha256sum checks it) and, with --sign and a key made by
// minisign, signs it so that minisign verifies it and the updater takes it.
TEST_P(SignedUpdate, PackagesBuiltAndSignedByMkupdateAreAccepted) {
  Appliance a(GetParam());
  a.add_update(updtest::newer_update());  // for the fixture's images and root file system
  Keys keys(a);
  const std::string build = a.sb.host_path("/var/lib/build");
  // The fixture's images are copied into the build directory as mkupdate's input.
  for (const auto &[name, data] : a.images) a.sb.write("/var/lib/build/images/" + name, data);
  a.sb.write("/var/lib/build/packages/pkg1.spk", "package one");
  a.sb.write("/var/lib/build/indexdb.tgz", "index database");
  a.sb.write("/var/lib/build/hook.sh", "#!/bin/sh\nexit 0\n", 0755);
  // vexacksum through the emulator in a cross build.
  a.sb.write("/var/lib/build/cksum",
             "#!/bin/sh\nexec " + vtest::program_command(vtest::build_dir() + "/tools/vexacksum") +
                 " \"$@\"\n",
             0755);
  const std::string out = a.sb.host_path(kDir);
  std::filesystem::remove_all(out);
  const updtest::Version v = updtest::newer_update();
  // The version fields are those of newer_update, and --sign takes first's secret key. first is
  // trusted only after the package has been checked on the host.
  host_sh(q(vtest::source_dir() + "/tools/mkupdate") + " --out " + q(out) + " --images " +
          q(build + "/images") + " --rootfs " + q(a.sb.host_path("/var/lib/hda1.tar")) +
          " --unique " + q(v.unique) + " --major " + v.major + " --minor " + v.minor +
          " --phase " + v.phase + " --build " + v.build + " --packages " +
          q(build + "/packages") + " --indexdb " + q(build + "/indexdb.tgz") +
          " --uboot-hook " + q(build + "/hook.sh") + " --xz-level 0 --updater " +
          q(vtest::build_dir() + "/updater/updater") + " --cksum-tool " + q(build + "/cksum") +
          " --sign " + q(keys.sec("first")) + " >/dev/null");

  // Every file of the package is listed once, and nothing else.
  std::set<std::string> files, listed;
  for (const auto &e : std::filesystem::recursive_directory_iterator(out)) {
    if (e.is_regular_file()) files.insert(std::filesystem::relative(e.path(), out).string());
  }
  // The manifest and its signature are taken out, as the only files the manifest is expected not
  // to list.
  files.erase("manifest.sha256");
  files.erase("manifest.sha256.minisig");
  std::istringstream manifest(a.sb.read(kDir + "/manifest.sha256"));
  for (std::string line; std::getline(manifest, line);) {
    // A line is a 64-digit hash, two separator characters and the name from offset 66 on, so a
    // line of 66 characters or fewer holds no name.
    ASSERT_GT(line.size(), 66u) << line;
    EXPECT_TRUE(listed.insert(line.substr(66)).second) << "listed twice: " << line;
  }
  EXPECT_EQ(listed, files);
  for (const char *must : {"VERSION", "zImage", "rd.bin", "hda1.tgz", "checksum.vexa",
                           "packages/pkg1.spk", "indexdb.tgz", "uboot_do_upd.sh", "updater"}) {
    EXPECT_EQ(listed.count(must), 1u) << must;
  }
  // sha256sum -c and minisign -V check the package with the standard tools before the updater sees
  // it.
  host_sh("cd " + q(out) + " && sha256sum --quiet -c manifest.sha256");
  host_sh("minisign -Vm " + q(out + "/manifest.sha256") + " -p " + q(keys.pub("first")) +
          " >/dev/null");

  keys.trust("first");
  Media before = media(a);
  updtest::Outcome o = a.run();
  EXPECT_EQ(o.status, 0) << ::testing::PrintToString(o.syslog);
  ASSERT_FALSE(o.progress.empty());
  EXPECT_EQ(o.progress.back(), "R:0");
  EXPECT_FALSE(media(a) == before);
}
TEST_P(SignedUpdate, RefusedPackagesLeaveEverythingUntouched) { run_cases(GetParam(), false); }

// An update taken without any check says so in the system log, at the
// error priority of every other line of the updater (a lower one is
// filtered out by the appliance's log settings).
TEST_P(SignedUpdate, AnUncheckedUpdateIsLoggedAtErrorPriority) {
  Appliance a(GetParam());
  a.add_update(updtest::newer_update());
  a.sb.clear_syslog();
  vtest::RunOptions opt;
  // The updater runs straight from the update directory. With no key installed it takes the
  // package unchecked and must say so exactly once.
  vtest::RunResult r = a.sb.run({kDir + "/updater"}, opt);
  EXPECT_EQ(r.status, 0) << r.err;
  int found = 0;
  for (const vtest::SyslogLine &l : a.sb.syslog()) {
    if (l.text.find("no update key is installed: it is taken unchecked") == std::string::npos) {
      continue;
    }
    ++found;
    EXPECT_EQ(l.priority, LOG_ERR) << l.text;
  }
  EXPECT_EQ(found, 1);
}

INSTANTIATE_TEST_SUITE_P(Media, SignedUpdate,
                         ::testing::Values(Boot::kStandardFlash, Boot::kBootPartition),
                         [](const auto &info) {
                           // Instance names come from the boot medium, giving Flash and
                           // BootPartition.
                           return std::string(info.param == Boot::kBootPartition ? "BootPartition"
                                                                                : "Flash");
                         });

}  // namespace
