// Without a PCI wireless card the wireless and bridge files go.
#include <initializer_list>
#include <unistd.h>

#include <cstdio>

#include <vlibc/keyvalue.h>

#include "confupgrade/system_settings.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

namespace {

// Unlink errors, a missing file among them, are ignored, so the migration can run again and always
// returns 0.
void remove_file(const char *path) { (void)::unlink(path); }

}  // namespace

int MigrateRemovePciWifiConf(void) {
  // Only an explicit "yes" in the defaults keeps the files; a missing key or any other value
  // removes them.
  if (VLIBCFileCheckKeyValue(kInfoDefaults, "support_pci_wifi", "yes", 0) == 1) return 0;
  constexpr const char *kIfcfg = "/etc/sysconfig/network-scripts/ifcfg-%s";
  // For example, wlan0 expands to /etc/sysconfig/network-scripts/ifcfg-wlan0, and the lbr0 and br0
  // files go the same way.
  for (const char *dev : {"wlan0", "lbr0", "br0"}) {
    char ifcfg[1024];
    std::snprintf(ifcfg, sizeof ifcfg, kIfcfg, dev);
    remove_file(ifcfg);
  }
  char eth0[1024];
  std::snprintf(eth0, sizeof eth0, kIfcfg, "eth0");
  (void)VLIBCFileRemoveKey(eth0, "BRIDGE");
  remove_file("/usr/vexa/etc/pci-wireless.info");
  remove_file("/etc/dhcpd/dhcpd-lbr0-lbr0.info");
  remove_file("/etc/dhcpd/dhcpd-lbr0-lbr0.conf");
  remove_file("/etc/hostapd/hostapd-wlan0.info");
  remove_file("/etc/hostapd/hostapd-wlan0.conf");
  return 0;
}
