// No exception crosses the C boundary: an exported operation whose memory
// runs out inside returns -1 with ERR_OUT_OF_MEMORY. This program replaces
// the global operator new so that a test can make allocations fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include <vexasched/task.h>
#include <vexasettings/service.h>
#include <vlibc/error.h>
#include <vlibc/line.h>
#include <vlibc/plugin.h>
#include <vlibc/proc.h>

#include "bootmedia/boot_images.h"
#include "confupgrade/schedules.h"
#include "platform/device_io.h"
#include "updater/globals.h"
#include "updater/result.h"
#include "updater/signature.h"
#include "updater/staging.h"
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
// Never inlined: GCC 12 at -Os, once it inlines a replacement operator delete
// into a caller, takes its free() for a mismatch with the operator new the
// caller called (-Wmismatched-new-delete), not seeing that it is this
// operator new, which took the memory from malloc.
[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept { std::free(p); }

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

// A sample of the exported operations of every other library: each gives
// its failure result with ERR_OUT_OF_MEMORY instead of letting the exception
// reach its C caller.
TEST(BadAlloc, EveryLibraryReportsOutOfMemory) {
  vtest::Sandbox sb;
  sb.write("/etc/crontab", "SHELL=/bin/sh\n");
  sb.mkdir("/tmp/lock");
  const std::string backup = "[daily]\n\tbkp_shares=\"photos,music,documents\"\n";
  sb.write("/usr/vexa/etc/backup/backup.conf", backup);
  sb.write("/volume1/upd@te/checksum.vexa", "1 1 zImage 0 1\n");
  sb.write("/volume1/upd@te/zImage", "kernel");
  sb.write("/volume1/upd@te/hda1.tgz", "archive");
  sb.enter();
  std::snprintf(gszUpdateDir, sizeof gszUpdateDir, "%s", "/volume1/upd@te");
  std::snprintf(gszVolume, sizeof gszVolume, "%s", "/volume1");
  UPDT_VERSION version{};
  version.extractSize = 1;
  PVEXA_SCHED_TASK task = VEXASchedTaskAlloc();
  ASSERT_NE(task, nullptr);
  VEXA_SERVICE_CONF_PORT ports[4] = {};
  for (int i = 0; i < 4; ++i) {
    ports[i].protocols = VEXA_SERVICE_PROTO_TCP;
    ports[i].portStart = 10000 + i;
    ports[i].next = i < 3 ? &ports[i + 1] : nullptr;
  }
  char port_text[64], protocol_text[16];
  struct Case {
    const char *name;
    int fail;
    std::function<int()> op;
  } cases[] = {
      {"VEXASchedTaskEdit (scheduler)", -1, [&] { return VEXASchedTaskEdit(task); }},
      {"VEXAServiceConfPortsToStr (settings)", -1,
       [&] {
         return VEXAServiceConfPortsToStr(ports, port_text, sizeof port_text, protocol_text,
                                          sizeof protocol_text);
       }},
      {"ConvertBkpSharesToFolders (configuration upgrade)", -1,
       [] { return ConvertBkpSharesToFolders("/usr/vexa/etc/backup/backup.conf"); }},
      {"VEXACksumVerify (boot media)", VEXA_CKSUM_ERR_OPEN,
       [] { return VEXACksumVerify("/volume1/upd@te", 1); }},
      {"VEXAFileCopy (platform)", -1,
       [] { return VEXAFileCopy("/volume1/upd@te/zImage", "/volume1/zImage.copy"); }},
      {"UPDTStageSystemArchive (driver)", -1, [&] { return UPDTStageSystemArchive(&version, 1); }},
      {"UPDTVerifyUpdateSignature (driver)", UPDT_ERR_SIGNATURE,
       [] { return UPDTVerifyUpdateSignature("/volume1/upd@te", nullptr); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VLIBCErrSet(0);
    EXPECT_EQ(without_memory(c.op), c.fail);
    EXPECT_EQ(VLIBCErrGet(), ERR_OUT_OF_MEMORY);
  }
  EXPECT_EQ(sb.read("/usr/vexa/etc/backup/backup.conf"), backup);  // nothing half done
  EXPECT_EQ(sb.read("/etc/crontab"), "SHELL=/bin/sh\n");
  EXPECT_FALSE(sb.exists("/volume1/zImage.copy"));
  EXPECT_EQ(sb.read("/volume1/upd@te/hda1.tgz"), "archive");
  VEXASchedTaskFree(task);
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
