// Reading one DDNS provider into its record.
#include <syslog.h>

#include <cstring>
#include <string_view>

#include <vexasettings/ddns.h>
#include <vlibc/hash.h>
#include <vlibc/keyvalue.h>
#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"
#include "settings/internal/ddns_files.h"
#include "corelib/internal/fixed_text.h"

using vexa::copy_cut;

namespace {

// The file that holds the old single-provider settings, read only when a section has no "service"
// key.
constexpr const char *kInfo = "/etc/vexainfo.conf";

// The value of `key`, or nullptr when absent or (with `nonEmpty`) empty.
const char *value_of(const VLIBSZHASH *h, const char *key, bool nonEmpty) {
  // With nonEmpty, a key that is present but holds "" counts as absent.
  const char *v = VLIBCSzHashGetValue(h, key);
  return v && (!nonEmpty || *v) ? v : nullptr;
}

// "true" when the old single-provider settings select this provider.
bool selected_by_old_settings(const char *name) {
  // Both keys must read a positive count, and ddns_update must equal "yes" exactly.
  char update[8] = {};
  char select[256] = {};
  if (VLIBCFileGetKeyValue(kInfo, "ddns_update", update, sizeof update, 0) <= 0) return false;
  if (std::strcmp(update, "yes") != 0) return false;
  if (VLIBCFileGetKeyValue(kInfo, "ddns_select", select, sizeof select, 0) <= 0) return false;
  return std::strcmp(select, name) == 0;
}

// Keeps the client's value for `provider` in the key-value file `path` in
// `dst` (cut to the field), or "-" when there is none.
template <std::size_t N> void client_value(char (&dst)[N], const char *path, const char *provider) {
  char buf[1024] = {};
  // A value longer than dst is cut by copy_cut. A missing or empty entry gives "-".
  if (VLIBCFileGetKeyValue(path, provider, buf, sizeof buf, 0) > 0) {
    copy_cut(dst, buf);
  } else {
    copy_cut(dst, "-");
  }
}

}  // namespace

extern "C" int VEXADDNSConfigGet(const char *szName, VEXA_DDNS_CONFIG *pConfig) try {
  VEXA_CHECK(szName && pConfig, -1);
  vexa::HashOwner hash(VLIBCSzHashAlloc(1024));
  // The file is chosen before the hash check so that the allocation-failure log can name it.
  // "Temp.Provider" is read from "/tmp/ddns.tmp".
  const char *file = vexa::settings::ddns_file_of(szName);
  if (!hash) {
    syslog(LOG_ERR, "%s(%s:%d): Failed to allocate hash for %s in %s\n", __func__, __FILE_NAME__,
           __LINE__, szName, file);
    return -1;
  }
  const int n = VLIBCFileGetSection(file, szName, hash.address());
  if (n < 0) {
    syslog(LOG_ERR, "%s(%s:%d): Failed to get section %s from %s\n", __func__, __FILE_NAME__,
           __LINE__, szName, file);
    return -1;
  }
  // A missing or empty section returns before any field is written, so the record stays as the
  // caller passed it.
  if (n == 0) return 0;
  const VLIBSZHASH *h = hash.get();
  VEXA_DDNS_CONFIG &c = *pConfig;

  // A provider without these settings cannot work: it is removed.
  auto missing = [&](const char *key, int line) {
    // Logs the line of the caller's check, then deletes the provider. The result of the delete is
    // ignored, and -1 is returned either way.
    syslog(LOG_ERR, "%s(%s:%d): Get %s[%s] = NULL\n", "VEXADDNSConfigGet", __FILE_NAME__, line,
           szName, key);
    (void)VEXADDNSConfigDel(szName);
    return -1;
  };

  if (const char *v = value_of(h, "service", false)) {
    copy_cut(c.service, v);
  } else {
    // Without a stored service, it is "true" only when the old settings enable updates and select
    // exactly this name.
    copy_cut(c.service, selected_by_old_settings(szName) ? "true" : "false");
  }
  const char *provider = value_of(h, "provider", false);
  // The provider defaults to the section name. The later client lookups use this value as their
  // key.
  copy_cut(c.provider, provider ? provider : szName);

  const char *hostname = value_of(h, "hostname", true);
  if (!hostname) return missing("hostname", __LINE__);
  copy_cut(c.hostname, hostname);
  const char *username = value_of(h, "username", true);
  if (!username) return missing("username", __LINE__);
  copy_cut(c.username, username);
  const char *passwd = value_of(h, "passwd", true);
  if (!passwd) return missing("passwd", __LINE__);
  copy_cut(c.passwd, passwd);

  const char *net = value_of(h, "net", false);
  copy_cut(c.net, net ? net : "LAN");
  if (std::strcmp(c.net, "LAN") == 0) {
    (void)VEXADDNSIpGet(SZK_DDNS_IP_LAN, c.ip, sizeof c.ip);
  } else if (std::strcmp(c.net, "PPPOE") == 0) {
    (void)VEXADDNSIpGet(SZK_DDNS_IP_PPPOE, c.ip, sizeof c.ip);
  } else {
    const char *ip = value_of(h, "ip", false);
    if (!ip) {
      // Only the manual address is missing: reported, the provider kept.
      syslog(LOG_ERR, "%s(%s:%d): Get %s[%s] = NULL\n", __func__, __FILE_NAME__, __LINE__,
             szName, "ip");
      // Unlike a missing host name or password, a missing manual address returns -1 without
      // deleting the provider.
      return -1;
    }
    copy_cut(c.ip, ip);
  }

  const char *heartbeat = value_of(h, "enable_heartbeat", true);
  if (!heartbeat) return missing("enable_heartbeat", __LINE__);
  copy_cut(c.enable_heartbeat, heartbeat);

  // This must follow the provider copy, because both client files are keyed by c.provider.
  client_value(c.lastupdated, SZF_DDNS_LASTUPDATED, c.provider);
  client_value(c.status, SZF_DDNS_STATUS, c.provider);
  return 1;
} VEXA_ENTRY_CATCH(-1)
