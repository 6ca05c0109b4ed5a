// Reloading the firewall rules.
#include <appliance/service_mgmt.h>

#include "appliance/internal/events.h"

extern "C" int VEXAFirewallReload(void) {
  return vexa::appliance::note_event("firewall reload") ? 0 : -1;
}
