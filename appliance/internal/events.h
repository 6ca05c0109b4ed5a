// The stand-ins' record of what they were asked to do.
#pragma once

namespace vexa::appliance {

// Appends `line` and a line feed to SZF_APPLIANCE_EVENTS. False on failure.
bool note_event(const char *line);

}  // namespace vexa::appliance
