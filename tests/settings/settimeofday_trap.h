// Answers settimeofday(2) from outside the code under test: a seccomp
// filter turns every call into SIGSYS, whose handler notes the arguments and
// makes the call return 0. Under qemu-user, which refuses seccomp filters,
// the test program's own settimeofday stands in for the C library's
// (VEXA_TEST_EMULATED). The host's clock and kernel time zone are never
// touched.
#pragma once

#include <sys/time.h>

namespace settingstest {

struct SettimeofdayCalls {
  int count = 0;
  bool timeGiven = false;     // a time argument was passed
  bool zoneGiven = false;     // a time-zone argument was passed
  struct timezone zone {};    // the last time-zone argument
};

// Installs the filter for the rest of this process (once).
void trap_settimeofday();
// What the calls so far passed.
const SettimeofdayCalls &settimeofday_calls();

}  // namespace settingstest
