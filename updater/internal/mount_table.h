// Reading the mount table "/proc/mounts", and shell exit statuses.
#pragma once

#include <cstdio>
#include <cstring>

#include "corelib/internal/file.h"

namespace updt {

// True when the mount table (entries of type "aufs" ignored) lists szDir
// mounted from exactly szDev.
bool mount_table_has(const char *szDev, const char *szDir);

struct MountEntry {
  char dev[256];
  char dir[256];
  char type[64];
  char opts[256];
};

// Calls fn for every entry of the table ("aufs" skipped) until fn returns
// false. False when the table cannot be read.
template <typename Fn> bool each_mount(Fn fn) {
  vexa::UniqueFile f(std::fopen("/proc/mounts", "re"));
  if (!f) return false;
  char line[1024];
  while (std::fgets(line, sizeof line, f.get())) {
    MountEntry e;
    if (std::sscanf(line, "%255s %255s %63s %255s", e.dev, e.dir, e.type, e.opts) != 4) continue;
    if (std::strcmp(e.type, "aufs") == 0) continue;
    if (!fn(e)) break;
  }
  return true;
}

// Exit status of the shell command line, or -1 when the shell did not run or
// the command was ended by a signal.
int shell_status(const char *szCmd);

}  // namespace updt
