// Restarting what depends on the service registry after a change.
#include "settings/internal/service_restart.h"

#include <appliance/service_mgmt.h>
#include <vexasettings/service.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/shell_run.h"

namespace vexa::settings {

// Returns 0 only when every requested step succeeds, otherwise -1. A failing step does not stop
// the later ones, so the firewall reload, the router hup and the notify are each still tried.
int service_conf_serv_restart(int routerFlags) {
  VEXA_CHECK(routerFlags >= 1 && routerFlags <= 31, -1);
  int r = 0;
  if ((routerFlags & VEXA_SERVICE_ROUTER_FIREWALL) && VEXAFirewallReload() != 0) r = -1;
  if (routerFlags & VEXA_SERVICE_ROUTER_FORWARD) {
    constexpr const char *kHup = SZF_VEXAROUTERTOOL " --hup";
    if (!vexa::shell_run(kHup).ok()) {
      VEXA_LOG_STATE("%s failed!", kHup);
      r = -1;
    }
  }
  // The notify runs only when firewall or forward was requested, and it gets the whole flag word.
  if ((routerFlags & (VEXA_SERVICE_ROUTER_FIREWALL | VEXA_SERVICE_ROUTER_FORWARD)) &&
      VEXAServiceChangedNotify(routerFlags) != 0) {
    r = -1;
  }
  return r;
}

}  // namespace vexa::settings
