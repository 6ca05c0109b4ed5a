// Firewall service check: is the service registered in a service file?
#include <cstring>

#include <appliance/service_mgmt.h>

#include "corelib/internal/diag.h"
#include "appliance/internal/service_registry.h"

extern "C" int VEXAFirewallServCheckExist(const char *szSection) {
  VEXA_CHECK(szSection, -1);
  int found = 0;
  const bool read = vexa::appliance::for_each_service([&](const char *name, const VLIBSZHASH *) {
    if (std::strcmp(name, szSection) != 0) return true;
    found = 1;
    return false;
  });
  return read ? found : -1;
}
