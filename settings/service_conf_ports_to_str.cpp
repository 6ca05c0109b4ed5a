// Port and protocol texts of a port list: "20,21:23" and "tcp,udp".
#include <algorithm>
#include <cstring>
#include <string>

#include <vexasettings/service.h>

#include "corelib/internal/diag.h"

namespace {

// Protocol table, in its order.
struct Protocol {
  int bit;
  const char *name;
};
// The table order fixes the order of names in the protocol text, so TCP always comes before UDP.
constexpr Protocol kProtocols[] = {{VEXA_SERVICE_PROTO_TCP, "tcp"}, {VEXA_SERVICE_PROTO_UDP, "udp"}};

}  // namespace

// Joins every entry into one port text, a range as min:max whichever order its ends are in, and
// the shared mask into names, e.g. port 20 and range 21 to 23 over TCP and UDP give "20,21:23" and
// "tcp,udp". Both texts are built first and copied only when both fit with their terminators, so
// on failure neither array is touched.
extern "C" int VEXAServiceConfPortsToStr(const VEXA_SERVICE_CONF_PORT *pList, char *szPorts,
                                         int cbPorts, char *szProtocols, int cbProtocols) try {
  VEXA_CHECK(pList && szPorts && szProtocols && cbPorts > 0 && cbProtocols > 0, -1);
  VEXA_CHECK(pList->protocols & (VEXA_SERVICE_PROTO_TCP | VEXA_SERVICE_PROTO_UDP), -1);
  std::string ports;
  for (const VEXA_SERVICE_CONF_PORT *p = pList; p; p = p->next) {
    // Every entry must carry exactly the first entry's mask, not a subset of it.
    if (p->protocols != pList->protocols) {
      VEXA_ERR(ERR_BAD_PARAMETER);
      VEXA_LOG_STATE("Different protocol in port linked list");
      return -1;
    }
    if (!ports.empty()) ports += ',';
    if (p->isRange) {
      ports += std::to_string(std::min(p->portStart, p->portEnd)) + ':' +
               std::to_string(std::max(p->portStart, p->portEnd));
    } else {
      ports += std::to_string(p->portStart);
    }
  }
  std::string protocols;
  for (const Protocol &proto : kProtocols) {
    if (!(pList->protocols & proto.bit)) continue;
    if (!protocols.empty()) protocols += ',';
    protocols += proto.name;
  }
  if (ports.size() + 1 > static_cast<std::size_t>(cbPorts) ||
      protocols.size() + 1 > static_cast<std::size_t>(cbProtocols)) {
    VEXA_ERR(ERR_ARRAY_TOO_SMALL);
    VEXA_LOG_STATE("input array too small");
    return -1;
  }
  std::memcpy(szPorts, ports.c_str(), ports.size() + 1);
  std::memcpy(szProtocols, protocols.c_str(), protocols.size() + 1);
  return 0;
} VEXA_ENTRY_CATCH(-1)
