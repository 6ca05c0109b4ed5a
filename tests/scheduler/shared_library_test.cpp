// The shared library from a C program, and the trigger time under a clock
// chosen with libfaketime (the machine's clock is never touched).
#include <string>

#include "tests/scheduler/sched_fixture.h"

using schedtest::SchedRoot;

namespace {

TEST(SharedLibrary, CProgramReadsATaskUnderAChosenClock) {
  if (!vtest::emulator().empty()) {
    GTEST_SKIP() << "Debian's armhf libfaketime does not answer the 64-bit time calls "
                    "(__clock_gettime64, __time64) of a program built with a 64-bit time_t";
  }
  SchedRoot root;
  const std::string libdir = "/usr/lib/x86_64-linux-gnu/";
  root.sb.copy_in(VEXASCHED_SO, libdir + "libvexasched.so.1");
  root.sb.copy_in(VLIBC_SO, libdir + "libvlibc.so.1");
  root.sb.copy_in(VEXASCHED_PROBE, "/usr/bin/trigger_probe");
  // A monthly task on day 31 at 00:00.
  root.sb.write("/tmp/scheduled_tasks",
                "\n[1]\nid=1\nname=Month end\nrun hour=0\nrun min=0\napp=a\napp name=b\n"
                "action=c\ncmd=\nstate=enabled\ntype=monthly\nstart year=2026\nstart month=1\n"
                "start day=31\n");
  vtest::RunOptions opt;
  opt.env["TZ"] = "Europe/Berlin";
  opt.env["LD_PRELOAD"] = libdir + "faketime/libfaketime.so.1";
  opt.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
  const char *cases[][2] = {
      {"@2026-04-30 10:00:00", "2026-05-01 00:00\n"},  // April has no day 31
      {"@2026-05-30 23:59:00", "2026-05-31 00:00\n"},
      {"@2027-12-31 00:00:30", "2028-01-31 00:00\n"},
  };
  for (auto &c : cases) {
    opt.env["FAKETIME"] = c[0];
    auto r = root.sb.run({"trigger_probe", "1"}, opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c[1]) << c[0];
  }
}

}  // namespace
