// Restarting what depends on the service registry after a change.
#pragma once

namespace vexa::settings {

// With routerFlags bit 0 the firewall rules are reloaded, with bit 1 the
// router tool is told to re-read its rules ("--hup"); with either the change
// is announced to the appliance's services. Returns 0, or -1 (ERR_BAD_PARAMETER
// for flags outside 1 to 31, or a step that failed).
int service_conf_serv_restart(int routerFlags);

}  // namespace vexa::settings
