// The files of the DDNS store.
#include "settings/internal/ddns_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <vexasettings/ddns.h>

namespace vexa::settings {

// Only the exact name "Temp.Provider" maps to the temporary file. Every other name maps to
// "/etc/ddns.conf".
const char *ddns_file_of(const char *name) {
  return std::strcmp(name, SZ_DDNS_TEMP_PROVIDER) == 0 ? SZF_DDNS_TMP : SZF_DDNS_CONF;
}

bool ddns_create_store(const char *path) {
  // With O_EXCL the file is created empty with mode 0600 only when nothing exists at path. A
  // failing close makes the result false.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) return ::close(fd) == 0;
  if (errno != EEXIST) return false;
  struct stat st{};
  // An existing path is accepted only when it is a regular file itself. A symbolic link fails,
  // because lstat does not follow it.
  return ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace vexa::settings
