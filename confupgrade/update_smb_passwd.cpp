// Drops system accounts (user id below 1024) from the file-sharing password file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "confupgrade/credentials.h"
#include "corelib/internal/diag.h"

namespace {

constexpr unsigned long kFirstUserId = 1024;

// True for an entry "name:uid:..." whose uid field is a number below 1024.
// Comments, empty lines, lines without ":" and ids that are not plain
// numbers (negative, overflowing, followed by other characters) are kept.
bool is_system_account(const char *line) {
  const char *p = line + std::strspn(line, " \t");
  if (*p == '\0' || *p == '#' || *p == '\n' || *p == '\r') return false;
  const char *colon = std::strchr(line, ':');
  if (!colon) return false;
  char *end = nullptr;
  const unsigned long uid = std::strtoul(colon + 1, &end, 10);
  if (*end != ':' || uid == ULONG_MAX) return false;
  return uid < kFirstUserId;
}

struct Files {
  FILE *in = nullptr;
  FILE *out = nullptr;
  char tmp[sizeof UPDT_SMB_PASSWD ".XXXXXX"] = UPDT_SMB_PASSWD ".XXXXXX";
  bool tmp_exists = false;
  char *line = nullptr;
  size_t cap = 0;
  ~Files() {
    if (in) (void)std::fclose(in);
    if (out) (void)std::fclose(out);
    if (tmp_exists) (void)::unlink(tmp);
    if (line) {
      explicit_bzero(line, cap);
      std::free(line);
    }
  }
};

}  // namespace

int UpdateSmbPasswd(void) {
  Files f;
  f.in = std::fopen(UPDT_SMB_PASSWD, "re");
  if (!f.in) return -1;
  // mkostemp creates the file with owner-only read and write permission.
  const int fd = ::mkostemp(f.tmp, O_CLOEXEC);
  if (fd < 0) {
    VEXA_LOG("mkstemp tmpfile failed, %m");
    return -1;
  }
  f.tmp_exists = true;
  f.out = ::fdopen(fd, "w");
  if (!f.out) {
    VEXA_LOG("open tmpfile failed, %m");
    (void)::close(fd);
    return -1;
  }

  unsigned long lineNo = 0;
  while (::getline(&f.line, &f.cap, f.in) >= 0) {
    ++lineNo;
    if (is_system_account(f.line)) continue;
    // The line itself holds a password hash: only its number is logged.
    if (std::fputs(f.line, f.out) == EOF) VEXA_LOG("fputs failed (%m) line %lu", lineNo);
  }
  if (std::ferror(f.in)) {
    VEXA_LOG("read smbpasswd failed (%m) %lu", lineNo);
    return -1;
  }
  // Everything must be on disk before the old file is replaced.
  if (std::ferror(f.out) || std::fflush(f.out) != 0 || ::fsync(::fileno(f.out)) != 0) {
    VEXA_LOG("write [%s] failed (%m) %lu", f.tmp, lineNo);
    return -1;
  }
  const int closed = std::fclose(f.out);
  f.out = nullptr;
  if (closed != 0) {
    VEXA_LOG("write [%s] failed (%m) %lu", f.tmp, lineNo);
    return -1;
  }
  if (std::rename(f.tmp, UPDT_SMB_PASSWD) != 0) {
    VEXA_LOG("rename [%s] failed (%m)", f.tmp);
    return -1;
  }
  f.tmp_exists = false;
  return 0;
}
