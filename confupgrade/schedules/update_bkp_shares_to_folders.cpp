// Share lists of the local, network and S3 backup tasks become folder lists.
#include "confupgrade/schedules.h"
#include "corelib/internal/diag.h"

int UpdateBkpSharesToFolders(void) {
  static constexpr struct {
    const char *file;
    const char *failed;
  } kFiles[] = {
      {UPDT_LOCALBKP_CONF, "Failed to UpdateLocalBkpConf"},
      {UPDT_NETBKP_CONF, "Failed to UpdateNetBkpConf"},
      {UPDT_S3BKP_CONF, "Failed to UpdateS3BkpConf"},
  };
  for (const auto &f : kFiles) {
    if (ConvertBkpSharesToFolders(f.file) < 0) {
      VEXA_LOG("%s", f.failed);
      return -1;
    }
  }
  return 0;
}
