#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sandbox/sandbox.h"
#include "tests/harness/program_command.h"
#include "sandbox/read_file.h"

namespace {

namespace fs = std::filesystem;

// Runs vexa-sandbox on the host (it builds its own sandbox) and returns its
// status; started in `cwd` when one is given.
int run_tool(const std::vector<std::string> &args, const fs::path &out, const fs::path &cwd = {}) {
  std::string cmd = vtest::program_command(vtest::build_dir() + "/tools/vexa-sandbox");
  if (!cwd.empty()) cmd = "cd '" + cwd.string() + "' && " + cmd;
  for (const auto &a : args) cmd += " '" + a + "'";
  cmd += " >" + out.string() + " 2>&1";
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(SandboxTool, RunsACommandOnAFixtureTreeAndExportsTheResult) {
  std::string base = std::string(::getenv("TMPDIR") ? ::getenv("TMPDIR") : "/tmp") +
                     "/vexa-sandbox-tool.XXXXXX";
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  const fs::path dir = base;
  fs::create_directories(dir / "tree/etc");
  fs::create_directories(dir / "tree/volume1/@tmp");
  std::ofstream(dir / "tree/etc/vexainfo.conf") << "model=\"VX-2\"\n";

  int status = run_tool({"--tree", (dir / "tree").string(), "--export", (dir / "out").string(),
                         "--syslog", (dir / "syslog").string(), "--env", "X=y", "--", "sh", "-c",
                         "cat /etc/vexainfo.conf; echo $X; echo done > /volume1/@tmp/r; "
                         "logger -p user.err -t updater failed; exit 7"},
                        dir / "stdout");
  EXPECT_EQ(status, 7);
  EXPECT_EQ(vtest::read_file(dir / "stdout"), "model=\"VX-2\"\ny\n");
  EXPECT_EQ(vtest::read_file(dir / "syslog"), "<err> updater: failed\n");
  EXPECT_EQ(vtest::read_file(dir / "out/volume1/@tmp/r"), "done\n");
  EXPECT_EQ(vtest::read_file(dir / "out/etc/vexainfo.conf"), "model=\"VX-2\"\n");
  EXPECT_TRUE(fs::is_directory(dir / "out/var/log"));

  EXPECT_EQ(run_tool({"--", "sh", "-c", "kill -KILL $$"}, dir / "stdout"), 137);
  EXPECT_EQ(run_tool({"--bogus"}, dir / "stdout"), 125);
  fs::remove_all(dir);
}

// A simulated appliance of mkappliance, used through its appliance.env:
// its root, its disk images as block devices and a volume of the size it was
// made with, every path relative to the working directory. An export
// replaces an earlier export and refuses any other non-empty directory.
TEST(SandboxTool, RunsOnAnApplianceByItsDirectoryWithRelativePaths) {
  std::string base = std::string(::getenv("TMPDIR") ? ::getenv("TMPDIR") : "/tmp") +
                     "/vexa-sandbox-appliance.XXXXXX";
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  const fs::path dir = base;
  const std::string mkappliance = vtest::source_dir() + "/tools/mkappliance";
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && '" + mkappliance +
                         "' --out app --model bootdev --volume-mb 40 --build 2042 >/dev/null")
                            .c_str()),
            0);

  const std::string probe =
      "df -k /volume1 | tail -n 1 | tr -s \" \" | cut -d \" \" -f 2; test -b /dev/md0 && "
      "test -b /dev/vexaboot2 && echo disks; sed -n s/^buildnumber=//p /etc.defaults/VERSION; "
      "echo $RUN > /volume1/$RUN";
  EXPECT_EQ(run_tool({"--appliance", "app", "--syslog", "log/syslog.txt", "--export", "after",
                      "--env", "RUN=one", "--", "sh", "-c", probe},
                     dir / "stdout", dir),
            0)
      << vtest::read_file(dir / "stdout");
  EXPECT_EQ(vtest::read_file(dir / "stdout"), "40960\ndisks\n\"2042\"\n");
  EXPECT_EQ(vtest::read_file(dir / "after/volume1/one"), "one\n");
  EXPECT_TRUE(fs::exists(dir / "log/syslog.txt"));

  // The same root and disk named one by one, relative to the working directory.
  EXPECT_EQ(run_tool({"--tree", "app/root", "--loop", "app/images/md0.img:/dev/md0", "--", "sh",
                      "-c", "test -b /dev/md0 && test -f /etc/VERSION.previous && echo found"},
                     dir / "stdout", dir),
            0);
  EXPECT_EQ(vtest::read_file(dir / "stdout"), "found\n");

  // The second export into the same directory replaces the first.
  EXPECT_EQ(run_tool({"--appliance", "app", "--export", "after", "--env", "RUN=two", "--", "sh",
                      "-c", probe},
                     dir / "stdout", dir),
            0);
  EXPECT_EQ(vtest::read_file(dir / "after/volume1/two"), "two\n");
  EXPECT_FALSE(fs::exists(dir / "after/volume1/one"));

  // A directory that holds anything but an export is refused before the command runs.
  fs::create_directories(dir / "mine");
  std::ofstream(dir / "mine/notes") << "keep\n";
  EXPECT_EQ(run_tool({"--export", "mine", "--", "sh", "-c", "echo ran"}, dir / "stdout", dir), 125);
  const std::string said = vtest::read_file(dir / "stdout");
  EXPECT_NE(said.find("--export: " + (dir / "mine").string() + " is not empty"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("ran"), std::string::npos);
  EXPECT_EQ(vtest::read_file(dir / "mine/notes"), "keep\n");

  // A directory without appliance.env is named.
  EXPECT_EQ(run_tool({"--appliance", "none", "--", "true"}, dir / "stdout", dir), 125);
  EXPECT_NE(vtest::read_file(dir / "stdout").find("appliance.env"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
