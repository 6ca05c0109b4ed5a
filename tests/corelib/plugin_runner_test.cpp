/*
 * Tests the plugin runner. VLIBCPluginInit collects the executables for an event from /usr/libexec
 * and /usr/local/libexec and keeps those whose version answer suits the module. VLIBCPluginSetArg
 * and SetArgInt add variables to pass, VLIBCPluginAction runs each plugin for a phase, and
 * VLIBCPluginExit releases the handle. Each test fills a sandbox with shell scripts that record
 * their phase argument and environment under /tmp, then checks those files, the handle fields and
 * the sandbox syslog. mark_state sets a known error first, so the tests can see which calls change
 * the recorded error.
 */
#include <gtest/gtest.h>

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <vlibc/error.h>
#include <vlibc/plugin.h>

#include "tests/corelib/proc_test_util.h"
#include "sandbox/sandbox.h"

namespace {

using vtest::read_file;

// The only variable plugins get besides the handle's arguments, placed among them in the sorted
// .env file.
constexpr const char *kPluginPath =
    "PATH=/sbin:/bin:/usr/sbin:/usr/bin:/usr/vexa/sbin:/usr/vexa/bin:/usr/local/sbin:/usr/local/bin";

// A plugin that answers the version query with `version` and otherwise
// appends its phase argument to /tmp/<tag>.log and writes its environment
// (sorted) to /tmp/<tag>.env, then exits with `code`.
std::string plugin_script(const std::string &version, const std::string &tag, int code = 0,
                          const std::string &extra = "") {
  // For --sdk-mod-ver the script only prints the version. Other runs append $1 and turn the
  // NUL-separated /proc environ into sorted lines. The extra lines run just before the exit.
  return "#!/bin/sh\n"
         "if [ \"$1\" = --sdk-mod-ver ]; then printf '%s\\n' '" + version + "'; exit 0; fi\n"
         "echo \"$1\" >> /tmp/" + tag + ".log\n"
         "tr '\\0' '\\n' < /proc/$$/environ | sort > /tmp/" + tag + ".env\n" + extra +
         "exit " + std::to_string(code) + "\n";
}

std::vector<std::string> plugin_paths(const VLIBC_PLUGIN &h) {
  std::vector<std::string> out;
  // plugins may be null, as after VLIBCPluginExit, so it is checked before its count is read.
  for (int i = 0; h.plugins && i < h.plugins->nItem; ++i) out.push_back(VLIBCSzListGet(h.plugins, i));
  return out;
}

// Marks the error state so that each operation can be seen to leave it alone.
void mark_state() { VLIBCErrSetEx(ERR_NOT_FOUND, "caller.cpp", 11); }

// Keeps only the message text of each sandbox syslog line.
std::vector<std::string> syslog_texts(vtest::Sandbox &sb) {
  std::vector<std::string> out;
  for (const auto &l : sb.syslog()) out.push_back(l.text);
  return out;
}

TEST(PluginRunner, EventWithoutPluginDirectories) {
  vtest::Sandbox sb;
  sb.enter();
  VLIBC_PLUGIN h;
  mark_state();
  // With no directory for the event, Init succeeds with an empty list and leaves the recorded
  // error alone.
  ASSERT_EQ(VLIBCPluginInit("task_scheduler", "vexa_no_such_event", &h), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  EXPECT_EQ(h.initialized, 1);
  EXPECT_TRUE(plugin_paths(h).empty());
  EXPECT_EQ(VLIBCPluginSetArg(&h, "TASK", "1"), 0);
  EXPECT_EQ(VLIBCPluginAction(PLUGIN_PHASE_PRE, &h), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  EXPECT_EQ(VLIBCPluginExit(&h), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  // Exit resets the handle: not initialised, and with no plugin or argument list.
  EXPECT_EQ(h.initialized, 0);
  EXPECT_EQ(h.plugins, nullptr);
  EXPECT_EQ(h.args, nullptr);
  EXPECT_TRUE(sb.syslog().empty());
}

TEST(PluginRunner, UnknownModuleFailsAndRunsNothing) {
  vtest::Sandbox sb;
  sb.write("/usr/libexec/task_edit/p", plugin_script("1.0", "p"), 0755);
  sb.enter();
  VLIBC_PLUGIN h;
  mark_state();
  // Init refuses the module "backup" even though a plugin exists for the event.
  EXPECT_EQ(VLIBCPluginInit("backup", "task_edit", &h), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  EXPECT_EQ(h.initialized, 0);
  const auto texts = syslog_texts(sb);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(" Plugin init Failed (module backup envent task_edit) [0x0D00 "
                          "plugin_init.cpp:"),
            std::string::npos)
      << texts[0];
  // The log line begins with the source location.
  EXPECT_EQ(texts[0].rfind("plugin_init.cpp:", 0), 0u);

  // Action on a handle whose Init failed returns 0 and runs nothing.
  EXPECT_EQ(VLIBCPluginAction(PLUGIN_PHASE_PRE, &h), 0);
  EXPECT_FALSE(proctest::exists("/tmp/p.log"));
  EXPECT_EQ(VLIBCPluginExit(&h), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);

  // Missing arguments.
  EXPECT_EQ(VLIBCPluginInit(nullptr, "task_edit", &h), -1);
  EXPECT_EQ(VLIBCPluginInit("share", nullptr, &h), -1);
  EXPECT_EQ(VLIBCPluginInit("share", "task_edit", nullptr), -1);
  // A null handle makes Exit fail, and none of these refusals changes the recorded error.
  EXPECT_EQ(VLIBCPluginExit(nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
}

TEST(PluginRunner, OnlyCompatibleVersionsAreKept) {
  vtest::Sandbox sb;
  struct Case {
    const char *module;
    const char *version;
    bool kept;
  } cases[] = {
      {"share", "2.0", true},          {"share", "1.0", false},
      {"share", "2.1", false},         {"share", "3.0", false},
      {"share", "two", false},         {"share", "", false},
      {"task_scheduler", "  1.0  ", true}, {"task_scheduler", "\t1.0\r", true},
      {"task_scheduler", "1", false},  {"task_scheduler", "0.9", false},
  };
  // Each case gets its own event directory evN, written before entering the sandbox, so each Init
  // sees one plugin.
  for (size_t i = 0; i < std::size(cases); ++i) {
    sb.write("/usr/libexec/ev" + std::to_string(i) + "/plugin",
             plugin_script(cases[i].version, "x"), 0755);
  }
  sb.enter();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    SCOPED_TRACE(std::string(c.module) + " [" + c.version + "]");
    VLIBC_PLUGIN h;
    const std::string event = "ev" + std::to_string(i);
    // Init succeeds whether or not the version is accepted; only the list differs. "share" takes
    // only "2.0". "task_scheduler" takes "1.0", with surrounding spaces, tab or CR ignored.
    ASSERT_EQ(VLIBCPluginInit(c.module, event.c_str(), &h), 0);
    const auto paths = plugin_paths(h);
    if (c.kept) {
      ASSERT_EQ(paths.size(), 1u);
      EXPECT_EQ(paths[0], "/usr/libexec/" + event + "/plugin");
    } else {
      EXPECT_TRUE(paths.empty());
    }
    VLIBCPluginExit(&h);
  }
}

TEST(PluginRunner, FindsPluginsInBothDirectoriesInOrder) {
  vtest::Sandbox sb;
  sb.write("/usr/libexec/share_edit/a", plugin_script("2.0", "a"), 0755);
  sb.write("/usr/libexec/share_edit/not-executable", plugin_script("2.0", "n"), 0644);
  sb.mkdir("/usr/libexec/share_edit/subdir");
  sb.write("/usr/local/libexec/share_edit/b", plugin_script("2.0", "b"), 0755);
  // A file name that is shell code: it is a name, not a command.
  sb.write("/usr/local/libexec/share_edit/it's;touch pwned", plugin_script("2.0", "q"), 0755);
  sb.enter();
  VLIBC_PLUGIN h;
  ASSERT_EQ(VLIBCPluginInit("share", "share_edit", &h), 0);
  const auto paths = plugin_paths(h);
  // The non-executable file and the subdirectory are skipped.
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], "/usr/libexec/share_edit/a");
  // /usr/libexec entries come first; the order within /usr/local/libexec is left unchecked.
  const std::set<std::string> local(paths.begin() + 1, paths.end());
  EXPECT_EQ(local, (std::set<std::string>{"/usr/local/libexec/share_edit/b",
                                          "/usr/local/libexec/share_edit/it's;touch pwned"}));
  // The name with a quote and a semicolon is run as one path, so no /pwned appears.
  EXPECT_FALSE(proctest::exists("/pwned"));
  // PLUGIN_PHASE_POST passes --post as the first argument.
  EXPECT_EQ(VLIBCPluginAction(PLUGIN_PHASE_POST, &h), 0);
  EXPECT_EQ(read_file("/tmp/a.log"), "--post\n");
  EXPECT_EQ(read_file("/tmp/b.log"), "--post\n");
  EXPECT_EQ(read_file("/tmp/q.log"), "--post\n");
  EXPECT_FALSE(proctest::exists("/tmp/n.log"));
  VLIBCPluginExit(&h);
}

TEST(PluginRunner, PluginsSeeOnlyPathAndTheHandlesVariables) {
  vtest::Sandbox sb;
  sb.write("/usr/libexec/task_edit/p", plugin_script("1.0", "p"), 0755);
  sb.enter();
  ASSERT_EQ(::setenv("VEXA_CALLER_ONLY", "secret", 1), 0);
  VLIBC_PLUGIN h;
  ASSERT_EQ(VLIBCPluginInit("task_scheduler", "task_edit", &h), 0);
  mark_state();
  EXPECT_EQ(VLIBCPluginSetArg(&h, "TASK_NAME", "first"), 0);
  // Setting TASK_NAME again replaces the first value.
  EXPECT_EQ(VLIBCPluginSetArg(&h, "TASK_NAME", "second value"), 0);
  EXPECT_EQ(VLIBCPluginSetArgInt(&h, "TASK_ID", -42), 0);
  EXPECT_EQ(VLIBCPluginSetArg(&h, "EMPTY", ""), 0);
  // The calls that succeeded left the marked error in place.
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  // Refused: missing handle, name or value, empty name.
  EXPECT_EQ(VLIBCPluginSetArg(nullptr, "A", "1"), -1);
  EXPECT_EQ(VLIBCPluginSetArg(&h, nullptr, "1"), -1);
  // An empty name is refused, while an empty value, as EMPTY above, is accepted.
  EXPECT_EQ(VLIBCPluginSetArg(&h, "", "1"), -1);
  EXPECT_EQ(VLIBCPluginSetArg(&h, "A", nullptr), -1);
  EXPECT_EQ(VLIBCPluginSetArgInt(nullptr, "A", 1), -1);
  EXPECT_EQ(VLIBCPluginSetArgInt(&h, nullptr, 1), -1);

  EXPECT_EQ(VLIBCPluginAction(PLUGIN_PHASE_PRE, &h), 0);
  // An argument set between phases reaches the later phase.
  EXPECT_EQ(VLIBCPluginSetArg(&h, "RESULT", "0"), 0);
  EXPECT_EQ(VLIBCPluginAction(PLUGIN_PHASE_POST, &h), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  EXPECT_EQ(read_file("/tmp/p.log"), "--pre\n--post\n");
  // The post run wrote this file, and it holds only PATH and the four arguments.
  EXPECT_EQ(read_file("/tmp/p.env"), std::string("EMPTY=\n") + kPluginPath +
                                     "\nRESULT=0\nTASK_ID=-42\nTASK_NAME=second value\n");
  // Nothing a plugin run does reaches the caller's environment.
  EXPECT_STREQ(::getenv("VEXA_CALLER_ONLY"), "secret");
  EXPECT_EQ(::getenv("TASK_NAME"), nullptr);
  VLIBCPluginExit(&h);
}

TEST(PluginRunner, FailingMissingAndHangingPluginsAreSkipped) {
  vtest::Sandbox sb;
  // 1-fails exits 7, 2-gone is deleted after Init, 3-hangs replaces itself with a 30-second sleep,
  // and 4-fine succeeds.
  sb.write("/usr/libexec/ev/1-fails", plugin_script("1.0", "fails", 7), 0755);
  sb.write("/usr/libexec/ev/2-gone", plugin_script("1.0", "gone"), 0755);
  sb.write("/usr/libexec/ev/3-hangs", plugin_script("1.0", "hangs", 0, "exec sleep 30\n"), 0755);
  sb.write("/usr/libexec/ev/4-fine", plugin_script("1.0", "fine"), 0755);
  sb.enter();
  VLIBC_PLUGIN h;
  ASSERT_EQ(VLIBCPluginInit("net", "ev", &h), 0);
  ASSERT_EQ(plugin_paths(h).size(), 4u);
  ASSERT_EQ(::unlink("/usr/libexec/ev/2-gone"), 0);  // removed after initialisation
  sb.clear_syslog();
  mark_state();
  const auto t0 = std::chrono::steady_clock::now();
  // Action still returns 0 when single plugins fail.
  EXPECT_EQ(VLIBCPluginAction(PLUGIN_PHASE_PRE, &h), 0);
  const double took = proctest::seconds_since(t0);
  // At least 1.9 but under 10 seconds shows the sleeping plugin was stopped long before its 30
  // seconds ended.
  EXPECT_GE(took, 1.9);  // the hanging plugin is stopped at its limit
  EXPECT_LT(took, 10.0);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  // The code equals the marker, but the file name shows Action itself recorded it.
  EXPECT_STREQ(VLIBCErrGetFile(), "plugin_action.cpp");

  for (const char *tag : {"fails", "hangs", "fine"}) {
    SCOPED_TRACE(tag);
    // Each plugin still present ran its pre phase; 3-hangs wrote its log before sleeping.
    EXPECT_EQ(read_file(std::string("/tmp/") + tag + ".log"), "--pre\n");
  }
  const auto texts = syslog_texts(sb);
  std::vector<std::string> failures;
  for (const auto &t : texts) {
    auto at = t.find(" Fail to execute service plugin script (");
    // The substring starts one past the space and runs through the ")" of ") [". For example,
    // "(/usr/libexec/ev/2-gone 4) [" yields the text up to "4)".
    if (at != std::string::npos) failures.push_back(t.substr(at + 1, t.find(") [") - at));
  }
  // The vanished plugin and the one stopped at its limit; not the one that
  // exited 7. (Plugins run in directory order.)
  std::sort(failures.begin(), failures.end());
  // Sorting made the comparison independent of log order; the exit code 7 is not logged as a
  // failure.
  EXPECT_EQ(failures, (std::vector<std::string>{
                          "Fail to execute service plugin script (/usr/libexec/ev/2-gone 4)",
                          "Fail to execute service plugin script (/usr/libexec/ev/3-hangs 4)"}));
  bool timeout_logged = false;
  for (const auto &t : texts) {
    // The timeout line carries its own location from the timed exec code.
    if (t.find("3-hangs 4) [0x2E00 proc_timed_exec_with_env.cpp:") != std::string::npos) {
      timeout_logged = true;
    }
  }
  EXPECT_TRUE(timeout_logged);
  VLIBCPluginExit(&h);
}

TEST(PluginRunner, BadPhaseOrHandle) {
  vtest::Sandbox sb;
  sb.enter();
  VLIBC_PLUGIN h;
  ASSERT_EQ(VLIBCPluginInit("user", "vexa_no_such_event", &h), 0);
  // Phase values 3 and 6 are refused, each with one log line that begins with the source location.
  for (int phase : {3, 6}) {
    SCOPED_TRACE(phase);
    sb.clear_syslog();
    mark_state();
    EXPECT_EQ(VLIBCPluginAction(phase, &h), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
    const auto texts = syslog_texts(sb);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("plugin_action.cpp:", 0), 0u);
    EXPECT_NE(texts[0].find(" Plugin action Failed [0x0D00 plugin_action.cpp:"),
              std::string::npos)
        << texts[0];
  }
  mark_state();
  // A null handle is refused too, and neither refusal changes the recorded error.
  EXPECT_EQ(VLIBCPluginAction(PLUGIN_PHASE_PRE, nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  VLIBCPluginExit(&h);
}

}  // namespace
