// Reader of one LUN backup task of /usr/vexa/etc/lunbkp/lunbkptask.conf.
#include <cstdlib>
#include <cstring>

#include <vlibc/error.h>
#include <vlibc/file_util.h>
#include <vlibc/hash.h>
#include <vlibc/lock.h>
#include <vlibc/section.h>

#include "appliance/lunbkp.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"

namespace {

// Copies only when the key exists, so an absent key keeps the caller's value. strncpy to size - 1
// plus the explicit terminator cuts long values and always ends the field.
void copy_text(const VLIBSZHASH *h, const char *key, char *field, size_t size) {
  if (const char *v = VLIBCSzHashGetValue(h, key)) {
    std::strncpy(field, v, size - 1);
    field[size - 1] = '\0';
  }
}

// strtoll gives 0 for text without leading digits, and the cast cuts the value to the field's type
// (int for stage, int64_t for lunsize).
template <typename T> void copy_number(const VLIBSZHASH *h, const char *key, T &field) {
  if (const char *v = VLIBCSzHashGetValue(h, key)) field = static_cast<T>(std::strtoll(v, nullptr, 10));
}

// held is true only when VLIBCFileLock returned 0. The destructor unlocks only a lock it took, and
// it does so on every return path after construction.
struct LunbkpLock {
  bool held = VLIBCFileLock(VLIBC_LOCK_LUNBKPTASK | VLIBC_LOCK_EX_NB, 300) == 0;
  ~LunbkpLock() {
    if (held) (void)VLIBCFileUnlock(VLIBC_LOCK_LUNBKPTASK);
  }
};

}  // namespace

int VEXAIscsiLunBkpTaskConfigGet(const char *szTask, VEXA_LUNBKP_TASK *pTask) {
  if (!szTask || !pTask) {
    VEXA_LOG("bad parameter");
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  // When the file is not a regular file, the task counts as absent: 0 is returned before any
  // allocation or lock.
  if (!VLIBCFileIsRegular(VEXA_LUNBKP_TASK_CONF)) return 0;
  vexa::HashOwner hash(VLIBCSzHashAlloc(1024));
  if (!hash) {
    VEXA_LOG("out of memory");
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  // The lock is taken after the hash is allocated, so a failed allocation never holds it. It is
  // released when the function returns.
  LunbkpLock lock;
  if (!lock.held) {
    VEXA_LOG("lock %s fail", VEXA_LUNBKP_TASK_CONF);
    return -1;
  }
  // A count of 0 (no such section) skips the copy and is returned, leaving *pTask unchanged.
  const int n = VLIBCFileGetSection(VEXA_LUNBKP_TASK_CONF, szTask, hash.address());
  // A negative count is passed back as it is, not turned into -1.
  if (n < 0) {
    VEXA_LOG("Failed to get section '%s' of %s, errno=0X%X", szTask, VEXA_LUNBKP_TASK_CONF,
             VLIBCErrGet());
    return n;
  }
  if (n > 0) {
    const VLIBSZHASH *h = hash.get();
    copy_text(h, "lunname", pTask->lunname, sizeof pTask->lunname);
    copy_text(h, "full_path", pTask->full_path, sizeof pTask->full_path);
    copy_text(h, "backup_user", pTask->backup_user, sizeof pTask->backup_user);
    copy_text(h, "last_bkp_time", pTask->last_bkp_time, sizeof pTask->last_bkp_time);
    copy_text(h, "bkp_server", pTask->bkp_server, sizeof pTask->bkp_server);
    copy_text(h, "bkp_ip", pTask->bkp_ip, sizeof pTask->bkp_ip);
    copy_text(h, "server_passwd", pTask->server_passwd, sizeof pTask->server_passwd);
    copy_number(h, "last_bkp_result", pTask->last_bkp_result);
    copy_number(h, "stage", pTask->stage);
    copy_number(h, "dest_type", pTask->dest_type);
    copy_number(h, "schedule_id", pTask->schedule_id);
    copy_number(h, "lunsize", pTask->lunsize);
  }
  return n;
}
