// PPPoE link state: up while the PPPoE daemon's process file names a live process.
#include <signal.h>

#include <cstdio>

#include <appliance/netmgmt.h>

#include "corelib/internal/file.h"

extern "C" int VEXANetPPPoEIsLinkUp(void) {
  vexa::UniqueFile fp(std::fopen(SZF_PPPOE_PID, "re"));
  if (!fp) return 0;
  long pid = 0;
  const bool read = std::fscanf(fp.get(), "%ld", &pid) == 1;
  return read && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0 ? 1 : 0;
}
