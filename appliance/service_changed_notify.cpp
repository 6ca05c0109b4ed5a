// Announcing changed services to the appliance's services.
#include <string>

#include <appliance/service_mgmt.h>

#include "appliance/internal/events.h"

extern "C" int VEXAServiceChangedNotify(int flags) {
  const std::string line = "services changed " + std::to_string(flags);
  return vexa::appliance::note_event(line.c_str()) ? 0 : -1;
}
