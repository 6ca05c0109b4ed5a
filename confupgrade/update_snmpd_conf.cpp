// The SNMP agent's local read-only community line.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vlibc/keyvalue.h>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

int UpdateSnmpdConf(void) {
  // The community is a setting shared with the local tools that query the
  // agent; without it, the default.
  char community[256] = UPDT_SNMP_COMMUNITY_DEFAULT;
  if (VLIBCFileGetKeyValue(kInfoConf, UPDT_SNMP_COMMUNITY_KEY, community, sizeof community, 0) <= 0 ||
      !community[0]) {
    std::snprintf(community, sizeof community, "%s", UPDT_SNMP_COMMUNITY_DEFAULT);
  }
  const bool running = VLIBCFileCheckKeyValue(kInfoConf, "runsnmpd", "yes", 0) == 1;
  FILE *fp = std::fopen(UPDT_SNMPD_CONF, running ? "ae" : "we");
  if (!fp) {
    VEXA_LOG("fail to open [%s]! errno=%d/%s", UPDT_SNMPD_CONF, errno, std::strerror(errno));
    return -1;
  }
  if (running) std::fputc('\n', fp);
  std::fprintf(fp, "rocommunity %s localhost\n", community);
  if (std::fclose(fp) != 0) {
    VEXA_LOG("fail to write [%s]! errno=%d/%s", UPDT_SNMPD_CONF, errno, std::strerror(errno));
    return -1;
  }
  return 0;
}
