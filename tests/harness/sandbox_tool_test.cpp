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

// Runs vexa-sandbox on the host (it builds its own sandbox) and returns its status.
int run_tool(const std::vector<std::string> &args, const fs::path &out) {
  std::string cmd = vtest::program_command(vtest::build_dir() + "/tools/vexa-sandbox");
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

}  // namespace
