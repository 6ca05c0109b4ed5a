// Port conflict check: does another registered service use these ports?
#include <cstring>
#include <string>

#include <appliance/service_mgmt.h>
#include <vlibc/hash.h>

#include "corelib/internal/diag.h"
#include "appliance/internal/service_registry.h"

extern "C" int VEXAServiceIsPortConflict(const char *szSection, const char *szPorts,
                                         const char *szProtocols, int steps) {
  VEXA_CHECK(szSection && szPorts && szProtocols, -1);
  vexa::appliance::PortSet wanted;
  VEXA_CHECK(vexa::appliance::parse_ports(szPorts, szProtocols, wanted), -1);
  int conflict = 0;
  const bool read = vexa::appliance::for_each_service([&](const char *name, const VLIBSZHASH *h) {
    if (std::strcmp(name, szSection) == 0) return true;  // the service itself
    const char *text = VLIBCSzHashGetValue(h, "dst.ports");
    vexa::appliance::PortSet taken;
    // A section without a readable port text registers no port.
    if (text && vexa::appliance::parse_port_text(text, taken) &&
        vexa::appliance::overlap(wanted, taken)) {
      conflict = 1;
      return false;
    }
    return true;
  });
  return read ? conflict : -1;
}
