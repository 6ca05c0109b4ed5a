// The four backup configuration files, their programs and the crontab
// command of a task (shared by the migrations of backup schedules).
#pragma once

#include "confupgrade/schedules.h"

namespace vexa::confupgrade {

struct BackupFile {
  const char *file;
  const char *program;
  const char *pattern;  // filled with the program and the task (section) name
  int kind;             // for the LUN file decided per task (3 or 4)
};

inline constexpr BackupFile kBackupFiles[] = {
    {UPDT_LOCALBKP_CONF, "/usr/vexa/bin/vexalocalbkp", "%s -a \"%s\"", UPDT_BKP_LOCAL},
    {UPDT_NETBKP_CONF, "/usr/vexa/bin/vexanetbkp", "%s -a \"%s\"", UPDT_BKP_NET},
    {UPDT_S3BKP_CONF, "/usr/vexa/bin/vexanetbkps3", "%s --s3add \"%s\"", UPDT_BKP_S3},
    {UPDT_LUNBKP_CONF, "/usr/vexa/bin/vexalunbkp", "%s --eq \"%s\"", UPDT_BKP_LUN_LOCAL},
};

// A task name that can stand between the double quotes of a command line
// run by the shell: none of the characters the shell still interprets there.
inline bool is_plain_task_name(const char *name) {
  for (const char *p = name; *p; ++p) {
    if (*p == '"' || *p == '$' || *p == '`' || *p == '\\' || *p == '\n') return false;
  }
  return true;
}

}  // namespace vexa::confupgrade
