// Announcing a changed resolver configuration to the DDNS daemon and the
// network services.
#include <appliance/netmgmt.h>

#include "appliance/internal/events.h"

extern "C" int VEXANetResolverChangedNotify(void) {
  return vexa::appliance::note_event("resolver changed") ? 0 : -1;
}
