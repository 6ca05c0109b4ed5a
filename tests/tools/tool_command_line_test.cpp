// The command-line tools of tools/ behave like Unix tools: --help prints the
// usage on standard output with status 0; a bad argument gives the reason and
// the usage line on standard error and a non-zero status; nothing is removed
// before the arguments are checked. The package builder refuses what the
// updater would misread or leave out.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <map>
#include <regex>
#include <set>

#include "bootmedia/mtd.h"
#include "bootmedia/patch_info.h"
#include "corelib/internal/shell_quote.h"
#include "sandbox/read_file.h"
#include "sandbox/sandbox.h"
#include "tests/bootmedia/boot_context.h"
#include "tests/harness/program_command.h"
#include "updater/globals.h"
#include "updater/staging.h"
#include "updater/version.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out, err;
};

class ToolCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = std::string(::getenv("TMPDIR") ? ::getenv("TMPDIR") : "/tmp") +
                       "/vexa-tool-cli.XXXXXX";
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    dir_ = base;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `command` (a shell command word) with the arguments, on the host.
  Result run(const std::string &command, const std::vector<std::string> &args) {
    std::string cmd = command;
    for (const auto &a : args) cmd += " " + vexa::shell_quote(a);
    cmd += " </dev/null >" + vexa::shell_quote((dir_ / "out").string()) + " 2>" +
           vexa::shell_quote((dir_ / "err").string());
    int st = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = vtest::read_file(dir_ / "out");
    r.err = vtest::read_file(dir_ / "err");
    return r;
  }

  fs::path dir_;
};

struct Tool {
  const char *name;
  std::string command;              // shell command word
  std::vector<std::string> before;  // arguments that come first (the demo's build directory)
  const char *option_with_value;    // an option that takes a value
};

std::vector<Tool> tools() {
  const std::string src = vtest::source_dir() + "/tools/";
  const std::string bin = vtest::build_dir() + "/tools/";
  return {
      {"mkupdate", vexa::shell_quote(src + "mkupdate"), {}, "--out"},
      {"mkappliance", vexa::shell_quote(src + "mkappliance"), {}, "--model"},
      {"demo", vexa::shell_quote(src + "demo"), {vtest::build_dir()}, "--scenario"},
      {"vexa-sandbox", vtest::program_command(bin + "vexa-sandbox"), {}, "--tree"},
      {"vexacksum", vtest::program_command(bin + "vexacksum"), {}, nullptr},
  };
}

std::vector<std::string> with(const Tool &t, std::vector<std::string> args) {
  args.insert(args.begin(), t.before.begin(), t.before.end());
  return args;
}

TEST_F(ToolCommandLine, HelpPrintsTheUsageOnStandardOutput) {
  for (const Tool &t : tools()) {
    for (const char *opt : {"--help", "-h"}) {
      Result r = run(t.command, {opt});
      EXPECT_EQ(r.status, 0) << t.name << " " << opt << ": " << r.err;
      EXPECT_NE(r.out.find(std::string(t.name) + " "), std::string::npos) << t.name << ": " << r.out;
      EXPECT_EQ(r.err, "") << t.name << " " << opt;
    }
  }
}

TEST_F(ToolCommandLine, BadArgumentsGiveTheReasonAndTheUsageOnStandardError) {
  for (const Tool &t : tools()) {
    std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {with(t, {"--no-such-option"}), "'--no-such-option'"}};
    if (t.option_with_value) cases.push_back({with(t, {t.option_with_value}), "needs a value"});
    for (const auto &[args, reason] : cases) {
      Result r = run(t.command, args);
      EXPECT_NE(r.status, 0) << t.name << " " << args.back();
      EXPECT_EQ(r.out, "") << t.name << " " << args.back();
      EXPECT_EQ(r.err.rfind(std::string(t.name) + ": ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(reason), std::string::npos) << t.name << ": " << r.err;
      EXPECT_NE(r.err.find("usage: " + std::string(t.name) + " "), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("unbound variable"), std::string::npos) << r.err;
    }
  }
}

TEST_F(ToolCommandLine, ToolsWithoutTheirOperandsSayWhatIsMissing) {
  const std::string src = vtest::source_dir() + "/tools/";
  struct Case {
    std::string command;
    std::vector<std::string> args;
    const char *reason;
  } cases[] = {
      {vexa::shell_quote(src + "demo"), {}, "demo: no build directory given\n"},
      {vexa::shell_quote(src + "mkupdate"), {"--out", (dir_ / "u").string()}, "--images is required"},
      {vexa::shell_quote(src + "mkappliance"), {}, "--out is required"},
      {vtest::program_command(vtest::build_dir() + "/tools/vexacksum"), {}, "no directory given"},
      {vtest::program_command(vtest::build_dir() + "/tools/vexacksum"),
       {(dir_ / "missing").string()}, "is not a directory"},
      {vtest::program_command(vtest::build_dir() + "/tools/vexa-sandbox"), {"--tools"},
       "no command given"},
  };
  for (const Case &c : cases) {
    Result r = run(c.command, c.args);
    EXPECT_EQ(r.status == 0, false) << c.command;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.command << ": " << r.err;
    EXPECT_NE(r.err.find("usage: "), std::string::npos) << c.command << ": " << r.err;
  }
}

// `make demo MODEL=foo` used to remove the previous demo output before the
// model was found wrong.
TEST_F(ToolCommandLine, TheDemoRemovesNothingBeforeItsArgumentsAreChecked) {
  const fs::path out = dir_ / "demo-out";
  fs::create_directories(out);
  std::ofstream(out / ".vexa-demo").close();
  std::ofstream(out / "syslog.txt") << "earlier run\n";
  const std::string demo = vexa::shell_quote(vtest::source_dir() + "/tools/demo");
  const std::vector<std::vector<std::string>> bad = {
      {"--model", "foo"},
      {"--scenario", "crash"},
      {"--model", "bootdev", "--scenario", "rollback"},
      {"--model"},
  };
  for (auto args : bad) {
    args.insert(args.begin(), {vtest::build_dir(), "--out", out.string()});
    Result r = run(demo, args);
    EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
    EXPECT_NE(r.err.find("usage: demo "), std::string::npos) << r.err;
    EXPECT_EQ(vtest::read_file(out / "syslog.txt"), "earlier run\n") << args.back();
  }
}

// mkupdate with a valid package's arguments, `change` replacing or adding
// options. The images directory holds zImage and rd.bin.
class ToolMkupdate : public ToolCommandLine {
 protected:
  void SetUp() override {
    ToolCommandLine::SetUp();
    fs::create_directories(dir_ / "img");
    fs::create_directories(dir_ / "root/etc");
    std::ofstream(dir_ / "img/zImage") << std::string(3000, 'k');
    std::ofstream(dir_ / "img/rd.bin") << std::string(2000, 'r');
    std::ofstream(dir_ / "root/etc/hostname") << "nas\n";
    // vexacksum through the emulator in a cross build.
    std::ofstream(dir_ / "cksum") << "#!/bin/sh\nexec "
                                   << vtest::program_command(vtest::build_dir() + "/tools/vexacksum")
                                   << " \"$@\"\n";
    fs::permissions(dir_ / "cksum", fs::perms::owner_all);
  }

  // `flags`: options without a value, added after the others.
  Result mkupdate(const fs::path &out, const std::map<std::string, std::string> &change,
                  const std::vector<std::string> &flags = {}) {
    std::map<std::string, std::string> opts = {
        {"--out", out.string()},     {"--images", (dir_ / "img").string()},
        {"--rootfs", (dir_ / "root").string()}, {"--unique", "vexa_nas_x1"},
        {"--major", "4"},            {"--minor", "1"},
        {"--phase", "0"},            {"--build", "2100"},
        {"--xz-level", "0"},         {"--updater", "/bin/true"},
        {"--cksum-tool", (dir_ / "cksum").string()},
    };
    for (const auto &[k, v] : change) opts[k] = v;
    std::vector<std::string> args;
    for (const auto &[k, v] : opts) {
      if (!v.empty() || k != "--xz-level") args.insert(args.end(), {k, v});
    }
    args.insert(args.end(), flags.begin(), flags.end());
    return run(vexa::shell_quote(vtest::source_dir() + "/tools/mkupdate"), args);
  }
};

// Each value the updater would cut, misread or refuse is refused with the
// reason, before anything is written.
TEST_F(ToolMkupdate, RefusesVersionFieldsTheUpdaterCannotRead) {
  const struct {
    const char *option, *value, *reason;
  } cases[] = {
      {"--build", "123456789", "the updater reads at most 8"},
      {"--build", "2147483648", "the updater reads at most 8"},
      {"--build", "0", "above 0"},
      {"--build", "00000000", "above 0"},
      {"--build", "-5", "not a decimal number"},
      {"--build", "21a", "not a decimal number"},
      {"--major", "12345", "the updater reads at most 4"},
      {"--major", "0", "above 0"},
      {"--minor", "100", "minor % 100"},
      {"--minor", "x", "not a decimal number"},
      {"--unique", "a\"b", "double quote"},
      {"--unique", "a\nbuildnumber=99", "printable ASCII on one line"},
      {"--unique", " vexa", "blank"},
      {"--unique", "vexa\t", "printable ASCII"},
      {"--unique", "vexa_nas_x1_\xc3\xa9", "printable ASCII"},
      {"--unique", "vexa_nas_x1_abcdefghijklmnopqrstu", "at most 32"},
      {"--phase", "beta-1234567890ab", "at most 16"},
      {"--phase", "", "--phase"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    const fs::path out = dir_ / "u";
    Result r = mkupdate(out, {{c.option, c.value}});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind("mkupdate: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// The longest values accepted are read back by the updater as written.
TEST_F(ToolMkupdate, TheUpdaterReadsTheLongestAcceptedValues) {
  vtest::Sandbox sb;
  const std::string unique = "vexa nas x1 with a long model id";  // 32 characters
  Result r = mkupdate(sb.host_path("/volume1/upd@te"),
                      {{"--unique", unique}, {"--major", "9999"}, {"--minor", "99"},
                       {"--phase", "0000000000000042"}, {"--build", "99999999"}});
  ASSERT_EQ(r.status, 0) << r.err;
  sb.enter();
  UPDT_VERSION v{};
  int code = 0;
  ASSERT_EQ(UPDTReadPatchVersion("/volume1/upd@te", &v, &code), 0) << code;
  EXPECT_EQ(v.unique, unique);
  EXPECT_EQ(v.majorVersion, 9999);
  EXPECT_EQ(v.minorVersion, 99);
  EXPECT_EQ(v.buildPhase, 42);  // all 16 characters read
  EXPECT_EQ(v.buildNumber, 99999999);
}

// The root file system shipped as a zstd archive with --zstd, as an xz one
// without, whatever it is given as (a directory, a plain tar, or a tar in
// gzip, xz or zstd): hda1.tgz holds the tar, begins with its format's magic,
// VERSION gives its unpacked size, and the updater stages it on the volume.
TEST_F(ToolMkupdate, ShipsTheRootFileSystemAsXzOrZstd) {
  ASSERT_EQ(std::system(("cd " + vexa::shell_quote((dir_ / "root").string()) +
                         " && tar --numeric-owner -cf ../root.tar . && gzip -c ../root.tar > ../root.tar.gz"
                         " && xz -c ../root.tar > ../root.tar.xz && zstd -q -c ../root.tar > ../root.tar.zst")
                            .c_str()),
            0);
  const struct {
    const char *name;
    std::vector<std::string> flags;
    std::string magic;
    const char *unpack;
  } formats[] = {
      {"xz", {}, std::string("\xFD" "7zXZ\0", 6), "xz -dc"},
      {"zstd", {"--zstd"}, "\x28\xB5\x2F\xFD", "zstd -dc"},
  };
  const char *inputs[] = {"root", "root.tar", "root.tar.gz", "root.tar.xz", "root.tar.zst"};
  const std::string tar = vtest::read_file(dir_ / "root.tar");
  vtest::Sandbox sb;
  std::vector<std::string> updates;  // staged below, inside the sandbox
  for (const auto &f : formats) {
    for (const char *input : inputs) {
      SCOPED_TRACE(std::string(f.name) + " from " + input);
      const std::string upd = "/volume1/upd" + std::to_string(updates.size());
      Result r = mkupdate(sb.host_path(upd),
                          {{"--rootfs", (dir_ / input).string()}, {"--xz-level", f.flags.empty() ? "0" : ""}},
                          f.flags);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string archive = sb.host_path(upd + "/hda1.tgz");
      EXPECT_EQ(vtest::read_file(archive).substr(0, f.magic.size()), f.magic);
      const fs::path unpacked = dir_ / "unpacked.tar";
      ASSERT_EQ(std::system((std::string(f.unpack) + " < " + vexa::shell_quote(archive) + " > " +
                             vexa::shell_quote(unpacked.string()))
                                .c_str()),
                0);
      EXPECT_EQ(vtest::read_file(unpacked), tar);
      const std::string size = "extractsize=\"" + std::to_string((tar.size() + 1023) / 1024) + "\"";
      EXPECT_NE(vtest::read_file(sb.host_path(upd + "/VERSION")).find(size), std::string::npos);
      EXPECT_NE(vtest::read_file(sb.host_path(upd + "/checksum.vexa")).find("hda1.tgz"), std::string::npos);
      updates.push_back(upd);
    }
  }
  // One compression only.
  Result r = mkupdate(dir_ / "u", {{"--xz-level", "9"}}, {"--zstd"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--xz-level and --zstd exclude each other"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "u"));

  sb.enter();
  std::snprintf(gszVolume, sizeof gszVolume, "/volume1");
  for (const std::string &upd : updates) {
    SCOPED_TRACE(upd);
    std::snprintf(gszUpdateDir, sizeof gszUpdateDir, "%s", upd.c_str());
    UPDT_VERSION v{};
    int code = 0;
    ASSERT_EQ(UPDTReadPatchVersion(upd.c_str(), &v, &code), 0) << code;
    ASSERT_EQ(UPDTStageSystemArchive(&v, 1), 0);
    EXPECT_EQ(sb.read("/volume1/VexaUpgrade.tar"), tar);
  }
}

// An image the updater does not know (here the ramdisk under its partition's
// name) would be left out of the update while the others are written: it is
// refused, with the names the updater knows and their partitions, which are
// those of the plan tables.
TEST_F(ToolMkupdate, RefusesFilesThatAreNotImagesAndListsThePlanTables) {
  std::ofstream(dir_ / "img/rd.gz") << "ramdisk";
  const fs::path out = dir_ / "u";
  Result r = mkupdate(out, {});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("mkupdate: 'rd.gz' in "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));

  // file -> (partition, models), as listed and as in the tables.
  using Rows = std::map<std::string, std::pair<std::string, std::set<std::string>>>;
  Rows listed;
  const std::regex line(R"(  (\S+) +-> partition (.+) \((.+)\))");
  std::istringstream in(r.err);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    std::set<std::string> models;
    std::istringstream ms(m[3].str());
    for (std::string model; std::getline(ms >> std::ws, model, ',');) models.insert(model);
    listed[m[1]] = {m[2], models};
  }

  vtest::Sandbox sb;
  sb.enter();
  vtest::apply_boot_context();
  Rows tables;
  const struct {
    const char *model;
    int usb, junior;
  } plans[] = {{"standard", 0, 0}, {"junior", 0, 1}, {"bootdev", 1, 0}};
  for (const auto &p : plans) {
    UPDTSelectPatchInfo(p.usb, p.junior);
    for (int i = 0; i < gPatchInfoCount; ++i) {
      const std::string part = gPatchInfo[i].part, file = gPatchInfo[i].file;
      // Kept from the flash, never shipped.
      if (part == "RedBoot Config" || part == "FIS Directory") continue;
      tables[file].first = part;
      tables[file].second.insert(p.model);
    }
  }
  EXPECT_EQ(listed, tables) << r.err;
}

// `mkfis --show` prints the entries the updater's reader finds in the same
// file, one table row each; a directory without its end entry is named as
// one the updater refuses.
TEST_F(ToolCommandLine, MkfisShowsTheDirectoryTheUpdaterReads) {
  const std::string mkfis = vexa::shell_quote(vtest::source_dir() + "/tools/mkfis");
  const fs::path fis = dir_ / "fis";
  Result w = run(mkfis, {"--mem-base", "0x1000", fis.string(), "65536",
                         "RedBoot:0xF8000000:0x40000:196708", "zImage:0xF8040000:0x200000:0x1803E8",
                         "SixteenCharsName:4161011712:65536:0",
                         "FIS Directory:0xF8250000:0x10000:768"});
  ASSERT_EQ(w.status, 0) << w.err;
  Result r = run(mkfis, {"--show", fis.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::vector<std::string> rows;
  {
    vtest::Sandbox sb;
    sb.copy_in(fis.string(), "/dev/mtd7", 0644);
    sb.enter();
    int bytes = 0;
    const int n = VEXAMTDGetPartitionInfo("/dev/mtd7", nullptr, 0, &bytes);
    ASSERT_EQ(n, 4);
    std::vector<VEXA_FIS_DESC> entries(static_cast<size_t>(n));
    ASSERT_EQ(VEXAMTDGetPartitionInfo("/dev/mtd7", entries.data(), bytes, &bytes), n);
    for (const VEXA_FIS_DESC &e : entries) {
      char row[160];
      std::snprintf(row, sizeof row, "%-16s  0x%08X  0x%08X  0x%08X   %11u  %18u",
                    std::string(e.name, ::strnlen(e.name, sizeof e.name)).c_str(), e.flash_base,
                    e.size, e.data_length, e.size, e.data_length);
      rows.push_back(row);
    }
  }
  std::string want = "name              address     size        data length  size, bytes  "
                     "data length, bytes\n";
  for (const std::string &row : rows) want += row + "\n";
  EXPECT_EQ(r.out, want);
  EXPECT_NE(r.out.find("zImage            0xF8040000  0x00200000  0x001803E8       2097152"
                       "             1573864\n"),
            std::string::npos)
      << r.out;

  // Cut after the second entry: no end entry.
  std::string data = vtest::read_file(fis);
  std::ofstream(dir_ / "cut", std::ios::binary) << data.substr(0, 512);
  r = run(mkfis, {"--show", (dir_ / "cut").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no end entry"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, want.substr(0, want.find("SixteenCharsName")));

  r = run(mkfis, {"--show"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("usage: mkfis --show FILE"), std::string::npos) << r.err;
  r = run(mkfis, {"--show", (dir_ / "missing").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
}

}  // namespace
