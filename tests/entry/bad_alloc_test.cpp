// No exception crosses the C boundary: an exported operation whose memory
// runs out inside returns -1 with ERR_OUT_OF_MEMORY. This program replaces
// the global operator new so that a test can make allocations fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include <vlibc/error.h>
#include <vlibc/line.h>
#include <vlibc/plugin.h>
#include <vlibc/proc.h>

#include "sandbox/sandbox.h"

namespace {
// While set, every C++ allocation of this thread fails (the sandbox's syslog
// reader, another thread, goes on allocating).
thread_local bool g_fail_new = false;
}  // namespace

void *operator new(std::size_t n) {
  if (g_fail_new) throw std::bad_alloc();
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

// Runs `op` with C++ allocation failing; its result.
int without_memory(const std::function<int()> &op) {
  g_fail_new = true;
  const int r = op();
  g_fail_new = false;
  return r;
}

TEST(BadAlloc, ExportedOperationsReportOutOfMemory) {
  vtest::Sandbox sb;
  sb.write("/etc/lines.conf", "first line\n");
  sb.mkdir("/usr/libexec/some_event");
  sb.enter();
  const std::string long_name = "a-process-name-longer-than-any-small-string";
  struct Case {
    const char *name;
    std::function<int()> op;
  } cases[] = {
      {"VLIBCExec", [] { return VLIBCExec("/bin/true", nullptr, nullptr, nullptr, nullptr); }},
      {"VLIBCPs", [&] { int pids[4]; return VLIBCPs(long_name.c_str(), pids, 4); }},
      {"VLIBCProcIsRunning", [&] { return VLIBCProcIsRunning(long_name.c_str()); }},

      {"VLIBCFileAddLine",
       [] {
         return VLIBCFileAddLine("/etc/lines.conf", nullptr, "a second line, appended in place",
                                 LINE_AFTER);
       }},
  };
  ::setenv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VLIBCErrSet(0);
    EXPECT_EQ(without_memory(c.op), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_OUT_OF_MEMORY);
  }
  EXPECT_EQ(sb.read("/etc/lines.conf"), "first line\n");  // nothing half done
}

// The plugin runner leaves the caller's error code in any case; out of
// memory fails the initialisation like any other reason, and is logged.
TEST(BadAlloc, PluginInitFailsAndKeepsTheErrorCode) {
  vtest::Sandbox sb;
  sb.write("/usr/libexec/some_event/plugin", "#!/bin/sh\necho 1.0\n", 0755);
  sb.enter();
  VLIBCErrSet(ERR_NOT_FOUND);
  VLIBC_PLUGIN p;
  EXPECT_EQ(without_memory([&] { return VLIBCPluginInit("user", "some_event", &p); }), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  EXPECT_EQ(p.initialized, 0);
  VLIBCPluginExit(&p);
  bool logged = false;
  for (const vtest::SyslogLine &l : sb.syslog()) {
    logged = logged || l.text.find("Plugin init Failed (module user envent some_event) [0x0200 ") !=
                           std::string::npos;
  }
  EXPECT_TRUE(logged);
}

}  // namespace
