// PPPoE link state: up while the PPPoE daemon's process file names a live process.
#include <signal.h>

#include <cstdio>

#include <appliance/netmgmt.h>

#include "corelib/internal/read_first_line.h"

extern "C" int VEXANetPPPoEIsLinkUp(void) {
  char line[64];
  if (vexa::read_first_line(SZF_PPPOE_PID, line) < 0) return 0;
  long pid = 0;
  const bool read = std::sscanf(line, "%ld", &pid) == 1;
  return read && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0 ? 1 : 0;
}
