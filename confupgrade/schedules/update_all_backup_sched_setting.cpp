// Every backup file's scheduler tasks are saved again with their command.
#include "confupgrade/schedules/backup_files.h"
#include "confupgrade/schedules.h"
#include "corelib/internal/diag.h"

using namespace vexa::confupgrade;

// Always returns 0: a backup file whose update fails is only logged, and the loop goes on with the
// next entry.
int UpdateAllBackupSchedSetting(void) {
  // The index i counts the entries of kBackupFiles, so the n-th message here names the n-th entry
  // there.
  static constexpr const char *kFailed[] = {"local backup.", "network backup.", "s3 backup",
                                            "lun backup"};
  int i = 0;
  for (const auto &f : kBackupFiles) {
    if (UpdateBackupSchedSetting(f.file, f.program, f.pattern) < 0) {
      VEXA_LOG("UpdateBackupSchedSetting() failed, %s", kFailed[i]);
    }
    ++i;
  }
  return 0;
}
