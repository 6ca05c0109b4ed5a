// The guest-network bridge "gbr" and its DHCP server, in the subnet right
// after that of the wireless bridge "lbr0".
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <vexasettings/net.h>
#include <vlibc/file_util.h>
#include <vlibc/keyvalue.h>

#include "confupgrade/schedules.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

namespace {

constexpr const char *kLbr0 = "/etc/sysconfig/network-scripts/ifcfg-lbr0";
constexpr const char *kGbr = "/etc/sysconfig/network-scripts/ifcfg-gbr";
constexpr const char *kDhcpInfo = "/etc/dhcpd/dhcpd-gbr-gbr.info";
constexpr const char *kDhcpConf = "/etc/dhcpd/dhcpd-gbr-gbr.conf";

// Reads one key of lbr0's ifcfg file into the 20-byte buffer; logs and returns false when the key
// cannot be read.
bool read_key(const char *key, char (&value)[20]) {
  if (VLIBCFileGetKeyValue(kLbr0, key, value, sizeof value, 0) > 0) return true;
  VEXA_LOG("Failed to get key %s from file %s.", key, kLbr0);
  return false;
}

uint32_t to_number(const int (&p)[4]) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

template <size_t N> void to_text(uint32_t a, char (&out)[N]) {
  std::snprintf(out, N, "%d.%d.%d.%d", static_cast<int>(a >> 24), static_cast<int>((a >> 16) & 0xff),
                static_cast<int>((a >> 8) & 0xff), static_cast<int>(a & 0xff));
}

}  // namespace

int UpdateGuestNetDhcp(void) {
  // Runs only on models with PCI wireless. It is skipped once both the DHCP config and the gbr
  // ifcfg exist, so a later run changes nothing.
  if (VLIBCFileCheckKeyValue(kInfoDefaults, "support_pci_wifi", "yes", 0) != 1) return 0;
  if (VLIBCFileIsRegular(kDhcpConf) && VLIBCFileIsRegular(kGbr)) return 0;
  char ip[20] = {};
  char mask[20] = {};
  (void)read_key("IPADDR", ip);
  (void)read_key("NETMASK", mask);
  // This check also covers a failed read_key: an address or mask that the net library does not
  // accept ends the step with 0.
  if (!VEXANetIsIPAddr(ip) || !VEXANetIsIPMask(mask)) return 0;
  int a[4] = {};
  int m[4] = {};
  if (VEXANetSepIP(ip, a) != 4 || VEXANetSepIP(mask, m) != 4) {
    VEXA_LOG("Failed to get dhcp config value of Guest Net");
    return 0;
  }
  const uint32_t A = to_number(a);
  const uint32_t M = to_number(m);
  const uint32_t S = ~M + 1u;  // 2^32 - M
  const uint32_t N = (A + S) & M;

  VEXA_DHCP_SERVER dhcp;
  std::memset(&dhcp, 0, sizeof dhcp);
  dhcp.leaseTime = 86400;
  to_text(N + 2, dhcp.rangeStart);
  to_text(N + S - 2, dhcp.rangeEnd);
  std::snprintf(dhcp.interface, sizeof dhcp.interface, "%s", "gbr");
  std::snprintf(dhcp.tag, sizeof dhcp.tag, "%s", "gbr");
  std::snprintf(dhcp.netmask, sizeof dhcp.netmask, "%s", mask);
  to_text(N + 1, dhcp.router);
  to_text(N + 1, dhcp.dns1);
  // The enable state is read before the config files are rewritten, because the write below
  // changes it.
  const bool was_enabled = VLIBCFileCheckKeyValue(kDhcpInfo, "enable", "yes", 0) == 1;
  (void)VEXANetSetDhcpServerConfigFiles(&dhcp, 1);
  // When the server was not enabled before, the files are written again with the flag 0, so the
  // earlier state holds.
  if (!was_enabled) (void)VEXANetSetDhcpServerConfigFiles(&dhcp, 0);

  // An existing gbr file only gets the new address and mask. Otherwise a static, on-boot local
  // bridge gbr with partner gwlan is created.
  if (VLIBCFileIsRegular(kGbr)) {
    if (VLIBCFileSetKeyValue(kGbr, "IPADDR", dhcp.router, "%s=%s\n") < 0) {
      VEXA_LOG("Failed to set key[%s] in [%s].", "IPADDR", kGbr);
    }
    if (VLIBCFileSetKeyValue(kGbr, "NETMASK", mask, "%s=%s\n") < 0) {
      VEXA_LOG("Failed to set key[%s] in [%s].", "NETMASK", kGbr);
    }
  } else {
    VEXA_NET_IPCONF addr;
    std::memset(&addr, 0, sizeof addr);
    addr.isStatic = 1;
    addr.onBoot = 1;
    std::snprintf(addr.ipAddr, sizeof addr.ipAddr, "%s", dhcp.router);
    std::snprintf(addr.netmask, sizeof addr.netmask, "%s", mask);
    VEXA_NET_BRIDGE bridge;
    std::memset(&bridge, 0, sizeof bridge);
    bridge.kind = VEXA_NET_KIND_LOCAL_BRIDGE;
    std::snprintf(bridge.device, sizeof bridge.device, "%s", "gbr");
    std::snprintf(bridge.partner, sizeof bridge.partner, "%s", "gwlan");
    if (VEXANetSetBridgeConfig(&addr, &bridge) < 0) VEXA_LOG("Failed to set ifcfg-gbr");
  }
  // Returns 0 even when a write failed; such failures are only logged.
  return 0;
}
