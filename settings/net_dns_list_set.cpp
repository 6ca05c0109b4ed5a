// Setting the DNS servers by hand: "/etc/resolv.conf.static", then the mode.
#include <string>

#include <vexasettings/net.h>
#include <vlibc/list.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/replace_file.h"

// Writes one "nameserver", tab, address line per list item to the static resolver file, then sets
// the mode to "static", whose update applies that file. An empty or non-IP item fails before
// anything is written.
extern "C" int VEXANetDnsListSet(const VLIBSZLIST *pList) try {
  VEXA_CHECK(pList && pList->nItem > 0, -1);
  std::string text;
  for (int i = 0; i < pList->nItem; ++i) {
    const char *dns = VLIBCSzListGet(pList, i);
    VEXA_CHECK(dns && *dns && VEXANetAddrFamily(dns) != 0, -1);
    text += "nameserver\t";
    text += dns;
    text += '\n';
  }
  if (!vexa::replace_file(SZF_RESOLV_CONF_STATIC, text, 0644)) return -1;
  return VEXANetDnsModeSet("static");
} VEXA_ENTRY_CATCH(-1)
