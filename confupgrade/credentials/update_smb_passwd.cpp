// Drops system accounts (user id below 1024) from the file-sharing password file.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <vlibc/error.h>

#include "confupgrade/credentials.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/rewrite.h"

namespace {

constexpr unsigned long kFirstUserId = 1024;

// True for an entry "name:uid:..." whose uid field is a number below 1024.
// Comments, empty lines, lines without ":" and ids that are not plain
// numbers (negative, overflowing, followed by other characters) are kept.
bool is_system_account(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const char c = line[first];
  if (c == '#' || c == '\n' || c == '\r') return false;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  // The id is parsed from a copy: the text of the file holds no terminator.
  const std::string rest(line.substr(colon + 1, 32));
  char *end = nullptr;
  const unsigned long uid = std::strtoul(rest.c_str(), &end, 10);
  if (*end != ':' || uid == ULONG_MAX) return false;
  return uid < kFirstUserId;
}

}  // namespace

int UpdateSmbPasswd(void) try {
  vexa::SourceFile src;
  const vexa::SourceFile::Open opened = src.open(UPDT_SMB_PASSWD);
  if (opened == vexa::SourceFile::Open::kCannotOpen) return -1;
  if (opened != vexa::SourceFile::Open::kOk || !src.read_all(ERR_FILE_OPEN)) {
    VEXA_LOG("read smbpasswd failed (%m) %lu", 0UL);
    return -1;
  }
  // The new file holds password hashes: owner-only (0600), the temporary
  // file's own mode, whatever the old file's mode was.
  vexa::Rewrite rw;
  if (!rw.create(UPDT_SMB_PASSWD, src.stat().st_uid, src.stat().st_gid, 0600)) {
    VEXA_LOG("mkstemp tmpfile failed, %m");
    return -1;
  }
  unsigned long lineNo = 0;
  std::string_view text = src.text();
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl == std::string_view::npos ? nl : nl + 1);
    text.remove_prefix(line.size());
    ++lineNo;
    if (is_system_account(line)) continue;
    // The line itself holds a password hash: only its number is logged.
    if (!rw.write(line)) VEXA_LOG("fputs failed (%m) line %lu", lineNo);
  }
  if (!rw.commit()) {
    const int saved = errno;
    const bool renaming = VLIBCErrGet() == ERR_FILE_RENAME;
    errno = saved;
    if (renaming) {
      VEXA_LOG("rename [%s] failed (%m)", rw.temp_path());
    } else {
      VEXA_LOG("write [%s] failed (%m) %lu", rw.temp_path(), lineNo);
    }
    return -1;
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
