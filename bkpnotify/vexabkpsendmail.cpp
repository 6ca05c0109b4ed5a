// vexabkpsendmail TASK: notifies the outcome of the S3 backup task TASK.
#include <syslog.h>

#include <cstring>

#include <vlibc/error.h>
#include <vlibc/hash.h>

#include "appliance/backup_conf.h"
#include "appliance/hostname.h"
#include "appliance/sysnotify.h"
#include "corelib/internal/diag.h"

namespace {

constexpr int kStatusSuccess = 0;
constexpr int kStatusCancelled = 4;

// Any status other than 0 and 4 is reported as an error, so status 2, for example, yields
// "NetBkpS3Error".
const char *event_for_status(int status) {
  switch (status) {
    case kStatusSuccess:
      return "NetBkpS3OK";
    case kStatusCancelled:
      return "NetBkpS3Cancel";
    default:
      return "NetBkpS3Error";
  }
}

int notify(const char *szTask) {
  PVEXA_NETBKPS3_CONF pConf = nullptr;
  PVLIBSZHASH pHash = nullptr;
  char szHost[VEXA_HOSTNAME_SIZE];
  int ret = -1;

  void *pRecord = nullptr;
  // The task's S3 record is looked up by name. On failure, End is reached with pConf and pHash
  // still null.
  if (VEXABackupConfGetOne(szTask, BACKUP_TYPE_NETBKPS3, &pRecord) < 0) {
    VEXA_LOG("VEXABackupConfGetOne() failed!!, szBkpset=[%s], bkptype=[BACKUP_TYPE_NETBKPS3]",
             szTask);
    goto End;
  }
  pConf = static_cast<PVEXA_NETBKPS3_CONF>(pRecord);

  // The hostname buffer is zeroed before VEXALnxGetHostname fills it.
  std::memset(szHost, 0, sizeof szHost);
  if (VEXALnxGetHostname(szHost) < 0) {
    VEXA_LOG("VEXALnxGetHostname failed.(%X)", VLIBCErrGet());
    goto End;
  }
  pHash = VLIBCSzHashAlloc(512);
  if (!pHash) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    goto End;
  }
  // Each percent-delimited key is paired with a value taken from the hostname or the task's
  // record.
  VLIBCSzHashSetValue(&pHash, "%HOSTNAME%", szHost);
  VLIBCSzHashSetValue(&pHash, "%BKP_TASK%", pConf->szTaskName);
  VLIBCSzHashSetValue(&pHash, "%BKP_BUCKET%", pConf->szBucket);
  VLIBCSzHashSetValue(&pHash, "%BKP_TIME%", pConf->szLastRunTime);

  // When the mail filter excludes the event, nothing is sent. The send result is ignored, so ret
  // becomes 0 in both cases.
  if (const char *szEvent = event_for_status(pConf->status); !backup_is_mail_filter_out(szEvent)) {
    (void)VEXASysNotifySendNotifiction(szEvent, &pHash);
  }
  ret = 0;

End:
  VLIBCSzHashFree(pHash);
  VEXANetBkpS3ConfFree(pConf);
  return ret;
}

}  // namespace

int main(int argc, char **argv) {
  // Without a task argument, the program exits 0 and sends nothing.
  if (argc < 2) return 0;
  // A failed notify returns -1, which the shell sees as exit status 255.
  return notify(argv[1]);
}
