// Saving (or, with an empty service, deleting) one DDNS provider.
#include <syslog.h>

#include <cstring>
#include <string>

#include <unistd.h>

#include <vexasettings/ddns.h>
#include <vlibc/file_util.h>
#include <vlibc/hash.h>
#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"
#include "settings/internal/ddns_files.h"
#include "corelib/internal/fixed_text.h"

using vexa::copy_cut;
using vexa::field;
using vexa::settings::kDdnsLineFormat;

namespace {

// Appends the provider's section to `path`, creating the file (mode 0600)
// when missing. True when the section was added.
bool append_section(const char *path, const char *name, const VLIBSZHASH *h) {
  if (!vexa::settings::ddns_create_store(path)) return false;
  return VLIBCFileAddSection(path, name, h, kDdnsLineFormat) > 0;
}

}  // namespace

extern "C" int VEXADDNSConfigSet(const char *szName, VEXA_DDNS_CONFIG *pConfig) try {
  VEXA_CHECK(szName && pConfig, -1);
  VEXA_DDNS_CONFIG &c = *pConfig;
  if (c.service[0] == '\0') {
    (void)VLIBCFileRemoveSection(SZF_DDNS_CONF, szName);
    return 0;
  }
  vexa::HashOwner hash(VLIBCSzHashAlloc(1024));
  if (!hash) {
    syslog(LOG_ERR, "[%s (%s:%d)] Failed to allocate hash for section %s\n", __func__,
           __FILE_NAME__, __LINE__, szName);
    return -1;
  }

  // The address that goes with `net`. A net that names no link is an
  // address entered by hand; "MANUAL" (a record read back) keeps its ip.
  char address[sizeof c.ip] = {};
  const std::string net(field(c.net));
  if (net == "LAN") {
    (void)VEXADDNSIpGet(SZK_DDNS_IP_LAN, address, sizeof address);
  } else if (net == "PPPOE") {
    (void)VEXADDNSIpGet(SZK_DDNS_IP_PPPOE, address, sizeof address);
  } else {
    copy_cut(address, net == "MANUAL" ? field(c.ip) : field(c.net));
    copy_cut(c.net, "MANUAL");
  }

  const std::string texts[][2] = {
      {"service", std::string(field(c.service))},
      {"provider", std::string(field(c.provider))},
      {"hostname", std::string(field(c.hostname))},
      {"username", std::string(field(c.username))},
      {"passwd", std::string(field(c.passwd))},
      {"net", std::string(field(c.net))},
      {"ip", address},
      {"enable_heartbeat", std::string(field(c.enable_heartbeat))},
      {"status", std::string(field(c.status))},
  };
  for (const auto &kv : texts) {
    if (VLIBCSzHashSetValue(hash.address(), kv[0].c_str(), kv[1].c_str()) < 0) {
      syslog(LOG_ERR, "[%s (%s:%d)] Failed to set hash for name %s\n", __func__, __FILE_NAME__,
             __LINE__, kv[0].c_str());
      return -1;
    }
  }

  if (std::strcmp(szName, SZ_DDNS_TEMP_PROVIDER) == 0) {
    (void)::unlink(SZF_DDNS_TMP);
    if (!append_section(SZF_DDNS_TMP, szName, hash.get())) {
      syslog(LOG_ERR, "[%s (%s:%d)] Failed to add section for name %s\n", __func__,
             __FILE_NAME__, __LINE__, szName);
      return -1;
    }
    return 0;
  }

  // The first provider of a system creates the file.
  if (VLIBCFileIsRegular(SZF_DDNS_CONF)) {
    const int r = VLIBCFileSetSection(SZF_DDNS_CONF, szName, nullptr, hash.get(), kDdnsLineFormat);
    if (r < 0) {
      syslog(LOG_ERR, "[%s (%s:%d)] Failed to set section for name %s\n", __func__,
             __FILE_NAME__, __LINE__, szName);
      return -1;
    }
    if (r > 0) return 0;
  }
  if (!append_section(SZF_DDNS_CONF, szName, hash.get())) {
    syslog(LOG_ERR, "[%s (%s:%d)] Failed to add section for name %s\n", __func__, __FILE_NAME__,
           __LINE__, szName);
    return -1;
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
