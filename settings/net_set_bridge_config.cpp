// Writing an interface configuration file: kind, bridge partner, addressing.
#include <cstdio>
#include <string>

#include <vexasettings/net.h>
#include <vlibc/file_util.h>
#include <vlibc/hash.h>
#include <vlibc/keyvalue.h>
#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"
#include "corelib/internal/fixed_text.h"

using vexa::field;

// Collects the keys to write into one hash and the keys to delete into another, chosen by
// interface kind and addressing, then applies both to the file named from SZF_IFCFG_FORMAT and the
// device in one VLIBCFileSetKeys call, after keeping a ".saved" copy of an existing file. Returns
// 0, or -1 for a null pBridge, an unknown kind, a failed hash insert or a failed write.
extern "C" int VEXANetSetBridgeConfig(const VEXA_NET_IPCONF *pIpConf,
                                      const VEXA_NET_BRIDGE *pBridge) try {
  if (!pBridge) {
    VEXA_LOG("Wrong Parameter.");
    return -1;
  }
  vexa::HashOwner set(VLIBCSzHashAlloc(1024));
  vexa::HashOwner remove(VLIBCSzHashAlloc(1024));
  if (!set || !remove) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  const std::string device(field(pBridge->device));
  const std::string partner(field(pBridge->partner));
  char path[53];
  std::snprintf(path, sizeof path, SZF_IFCFG_FORMAT, device.c_str());

  bool ok = true;
  // Once one insert fails, ok stays false and later puts and drops are skipped; the failure is
  // acted on at the single check after all keys.
  auto put = [&](const char *key, const char *value) {
    ok = ok && VLIBCSzHashSetValue(set.address(), key, value) >= 0;
  };
  auto drop = [&](const char *key) {
    ok = ok && VLIBCSzHashSetValue(remove.address(), key, "") >= 0;
  };

  put("DEVICE", device.c_str());
  // Each kind deletes the keys of the other kinds, so switching an interface between bridge,
  // member and plain leaves no stale TYPE, PRIMARY or BRIDGE key.
  switch (pBridge->kind) {
    case VEXA_NET_KIND_BRIDGE:
    case VEXA_NET_KIND_LOCAL_BRIDGE:
      put("TYPE", "bridge");
      put("PRIMARY", partner.c_str());
      drop("BRIDGE");
      break;
    case VEXA_NET_KIND_MEMBER:
      put("BRIDGE", partner.c_str());
      drop("TYPE");
      drop("PRIMARY");
      break;
    case VEXA_NET_KIND_INTERFACE:
      drop("TYPE");
      drop("PRIMARY");
      drop("BRIDGE");
      break;
    default:
      VEXA_LOG("Failed to set bridge config with wrong type.");
      return -1;
  }
  if (pBridge->kind == VEXA_NET_KIND_LOCAL_BRIDGE) {
    put("LOCAL_LAN", "yes");
  } else {
    drop("LOCAL_LAN");
  }
  // Without pIpConf the ONBOOT and addressing keys keep whatever the file has.
  if (pIpConf) {
    put("ONBOOT", pIpConf->onBoot ? "yes" : "no");
    if (pIpConf->isStatic) {
      put("IPADDR", std::string(field(pIpConf->ipAddr)).c_str());
      put("NETMASK", std::string(field(pIpConf->netmask)).c_str());
      put("BOOTPROTO", "static");
    } else {
      put("BOOTPROTO", "dhcp");
      drop("IPADDR");
      drop("NETMASK");
    }
  }
  if (!ok) return -1;  // the hash recorded its failure

  // The backup copy's result is ignored; a failed cp does not stop the write.
  if (VLIBCFileIsRegular(path)) {
    const std::string saved = std::string(path) + ".saved";
    (void)VLIBCExec("/bin/cp", "-f", path, saved.c_str(), nullptr);
  }
  return VLIBCFileSetKeys(path, set.get(), remove.get(), "%s=%s\n") < 0 ? -1 : 0;
} VEXA_ENTRY_CATCH(-1)
