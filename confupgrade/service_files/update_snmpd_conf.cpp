// The SNMP agent's local read-only community line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <vlibc/keyvalue.h>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/rewrite.h"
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
  // The file is rewritten whole through a temporary file beside it, so a
  // kill leaves the old content or the new one. A file that does not exist
  // yet is created with the mode a new file gets (0666 less the umask).
  vexa::SourceFile src;
  std::string text;
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  switch (src.open(UPDT_SNMPD_CONF)) {
    case vexa::SourceFile::Open::kOk:
      if (!src.read_all(ERR_FILE_OPEN)) {
        VEXA_LOG("fail to open [%s]! errno=%d/%s", UPDT_SNMPD_CONF, errno, std::strerror(errno));
        return -1;
      }
      uid = src.stat().st_uid;
      gid = src.stat().st_gid;
      mode = src.stat().st_mode;
      if (running) text.assign(src.text());
      break;
    case vexa::SourceFile::Open::kCannotOpen:
      if (errno == ENOENT) break;
      [[fallthrough]];
    case vexa::SourceFile::Open::kFailed:
      if (S_ISDIR(src.stat().st_mode)) errno = EISDIR;
      VEXA_LOG("fail to open [%s]! errno=%d/%s", UPDT_SNMPD_CONF, errno, std::strerror(errno));
      return -1;
  }
  if (running) text += '\n';
  text += "rocommunity ";
  text += community;
  text += " localhost\n";
  vexa::Rewrite rw;
  if (!rw.create(UPDT_SNMPD_CONF, uid, gid, mode)) {
    VEXA_LOG("fail to open [%s]! errno=%d/%s", UPDT_SNMPD_CONF, errno, std::strerror(errno));
    return -1;
  }
  if (!rw.write(text) || !rw.commit()) {
    VEXA_LOG("fail to write [%s]! errno=%d/%s", UPDT_SNMPD_CONF, errno, std::strerror(errno));
    return -1;
  }
  return 0;
}
