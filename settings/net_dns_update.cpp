// Bringing "/etc/resolv.conf" in line with the DNS mode.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <appliance/netmgmt.h>
#include <vexasettings/net.h>
#include <vlibc/file_util.h>
#include <vlibc/keyvalue.h>
#include <vlibc/lock.h>
#include <vlibc/proc.h>

#include "corelib/internal/diag.h"

namespace {

// The file whose content "/etc/resolv.conf" should have, or nullptr.
const char *choose_source() {
  char mode[64] = {};
  (void)VLIBCFileGetKeyValue("/etc/vexainfo.conf", "dns_mode", mode, sizeof mode, 0);
  if (std::strcmp(mode, "static") == 0) {
    return VLIBCFileIsRegular(SZF_RESOLV_CONF_STATIC) ? SZF_RESOLV_CONF_STATIC : nullptr;
  }
  if (VLIBCFileIsRegular(SZF_RESOLV_CONF_PPPOE) && VEXANetPPPoEIsLinkUp()) {
    return SZF_RESOLV_CONF_PPPOE;
  }
  if (VLIBCFileIsRegular(SZF_RESOLV_CONF_DHCPC)) {
    if (VLIBCProcIsRunning("/sbin/dhcpcd")) return SZF_RESOLV_CONF_DHCPC;
    (void)::unlink(SZF_RESOLV_CONF_DHCPC);  // left over from a client no longer running
  }
  return nullptr;
}

// Replaces "/etc/resolv.conf" by a copy of `source` under the host lock.
// The previous file waits as "/etc/resolv.conf.update" and comes back when
// the replacement fails.
bool replace_resolv_conf(const char *source) {
  if (VLIBCFileLock(VLIBC_LOCK_HOST | VLIBC_LOCK_EX_NB, 5) != 0) {
    VEXA_LOG_STATE("VLIBCFileLock failed.");
    return false;
  }
  bool moved = false;
  bool ok = false;
  struct stat st{};
  const bool existed = ::lstat(SZF_RESOLV_CONF, &st) == 0;
  if (existed && ::rename(SZF_RESOLV_CONF, SZF_RESOLV_CONF_UPDATE) != 0) {
    VEXA_ERR(ERR_FILE_RENAME);
  } else {
    moved = existed;
    if (VLIBCExec("/bin/cp", source, SZF_RESOLV_CONF, nullptr) != 0) {
      VEXA_LOG("copy %s form %s failed: %m", SZF_RESOLV_CONF, source);
      VEXA_ERR(ERR_FILE_COPY);
    } else if (::chmod(SZF_RESOLV_CONF, 0644) != 0) {
      VEXA_LOG("chmod %s failed: %m", SZF_RESOLV_CONF);
      VEXA_ERR(ERR_FILE_CHMOD);
    } else {
      ok = true;
    }
  }
  if (ok) {
    (void)VEXANetResolverChangedNotify();
    (void)::unlink(SZF_RESOLV_CONF_UPDATE);
  } else if (moved) {
    (void)::rename(SZF_RESOLV_CONF_UPDATE, SZF_RESOLV_CONF);
  }
  (void)VLIBCFileUnlock(VLIBC_LOCK_HOST);
  return ok;
}

}  // namespace

extern "C" int VEXANetDnsUpdate(void) try {
  bool ok = true;
  if (const char *source = choose_source()) {
    if (VLIBCExec("/usr/bin/diff", source, SZF_RESOLV_CONF, nullptr) == 0) {
      (void)::unlink(SZF_RESOLV_CONF_UPDATE);
    } else {
      ok = replace_resolv_conf(source);
    }
  }
  (void)::unlink(SZF_RESOLV_CONF_STATIC);
  return ok ? 0 : -1;
} VEXA_ENTRY_CATCH(-1)
