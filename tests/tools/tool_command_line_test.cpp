// The command-line tools of tools/ behave like Unix tools: --help prints the
// usage on standard output with status 0; a bad argument gives the reason and
// the usage line on standard error and a non-zero status; nothing is removed
// before the arguments are checked.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "corelib/internal/shell_quote.h"
#include "sandbox/sandbox.h"
#include "tests/harness/program_command.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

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
    r.out = slurp(dir_ / "out");
    r.err = slurp(dir_ / "err");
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
    EXPECT_EQ(slurp(out / "syslog.txt"), "earlier run\n") << args.back();
  }
}

}  // namespace
