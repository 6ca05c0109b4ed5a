// Writing the files of one DHCP server instance.
#include <cstdio>
#include <string>

#include <vexasettings/net.h>
#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fixed_text.h"
#include "corelib/internal/replace_file.h"
#include "settings/internal/text_format.h"

using vexa::field;

using vexa::settings::format;

// Writes "<prefix>-<interface>-<tag>.info" holding the enable flag and, only when enabling,
// "<prefix>-<interface>-<tag>.conf" with the interface, a tagged address range with its lease
// time, and tagged router, domain-search and DNS options. Unlike the other setters it returns 1 on
// success and 0 on a failure, but -1 on an exception.
extern "C" int VEXANetSetDhcpServerConfigFiles(const VEXA_DHCP_SERVER *pServer, int blEnable) try {
  if (!pServer) {
    VEXA_LOG("Bad parameters.");
    return 0;
  }
  if (VLIBCExec("/bin/mkdir", "-p", SZD_DHCPD, nullptr) != 0) {
    VEXA_LOG("Failed to mkdir [%s]", SZD_DHCPD);
    return 0;
  }
  const std::string iface(field(pServer->interface));
  const std::string tag(field(pServer->tag));
  const std::string info =
      format("%s-%s-%s.info", SZF_DHCPD_PREFIX, iface.c_str(), tag.c_str());
  // The info file holds the single line enable="yes" or enable="no".
  if (!vexa::replace_file(
          info.c_str(), format("%s=\"%s\"\n", "enable", blEnable ? "yes" : "no"), 0644)) {
    VEXA_LOG("Failed to open file [%s].", info.c_str());
    return 0;
  }
  // Disabling stops after the info file; an existing .conf file is left as it is.
  if (!blEnable) return 1;

  const std::string conf =
      format("%s-%s-%s.conf", SZF_DHCPD_PREFIX, iface.c_str(), tag.c_str());
  const std::string start(field(pServer->rangeStart)), end(field(pServer->rangeEnd));
  const std::string mask(field(pServer->netmask)), router(field(pServer->router));
  const std::string search(field(pServer->domainSearch));
  const std::string dns1(field(pServer->dns1)), dns2(field(pServer->dns2));
  std::string text = format("%s=%s\n", "interface", iface.c_str());
  text += format("dhcp-range=set:%s,%s,%s,%s,%d\n", tag.c_str(), start.c_str(), end.c_str(),
                 mask.c_str(), pServer->leaseTime);
  text += format("dhcp-option=tag:%s,%s,%s\n", tag.c_str(), "option:router", router.c_str());
  if (!search.empty()) {
    text += format("dhcp-option=tag:%s,%s,%s\n", tag.c_str(), "option:domain-search",
                   search.c_str());
  }
  // One DNS option line lists dns1 alone, or dns1 and dns2 when a second server is set.
  if (dns2.empty()) {
    text += format("dhcp-option=tag:%s,%s,%s\n", tag.c_str(), "option:dns-server", dns1.c_str());
  } else {
    text += format("dhcp-option=tag:%s,%s,%s,%s\n", tag.c_str(), "option:dns-server",
                   dns1.c_str(), dns2.c_str());
  }
  if (!vexa::replace_file(conf.c_str(), text, 0644)) {
    VEXA_LOG("Failed to open file [%s].", conf.c_str());
    VEXA_LOG("Failed to set config file of dhcp server [%s].", iface.c_str());
    return 0;
  }
  return 1;
} VEXA_ENTRY_CATCH(-1)
