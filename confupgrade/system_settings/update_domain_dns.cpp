// The "domain_dns" setting becomes the system's DNS server.
#include <vexasettings/net.h>
#include <vlibc/keyvalue.h>

#include "confupgrade/system_settings.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

int UpdateDomainDns(void) {
  char value[32] = {};
  int result = 0;
  bool done = true;
  if (VLIBCFileGetKeyValue(kInfoConf, "domain_dns", value, sizeof value, 0) > 0 && value[0]) {
    result = VEXANetDnsSet(value) < 0 ? -1 : 0;
    // A value that is no address can never be applied and goes; when an
    // address could not be applied, the setting stays for the next run.
    done = result == 0 || VEXANetAddrFamily(value) == 0;
  }
  if (done) (void)VLIBCFileRemoveKey(kInfoConf, "domain_dns");
  return result;
}
