// The record of the journals this updater wrote (updater/internal/journal_trust.h).
#include "updater/internal/journal_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include <vlibc/error.h>

#include "corelib/internal/fd.h"
#include "corelib/internal/rewrite.h"

namespace updt {
namespace {

// The record's directory, made when missing (with the system's settings
// folder above it, which every appliance has); it must be this user's and
// closed to everybody else.
bool trust_dir() {
  // Parents first, because mkdir creates only the last component: "/usr/vexa" must exist before
  // "/usr/vexa/etc" can be made, and EEXIST at any level counts as success.
  for (const char *d : {"/usr/vexa", "/usr/vexa/etc"}) {
    if (::mkdir(d, 0755) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(UPDT_JOURNAL_TRUST_DIR, 0700) != 0 && errno != EEXIST) return false;
  // lstat rather than stat, so a symbolic link in the directory's place fails S_ISDIR; the mask
  // 022 rejects group or other write bits, so 0700 passes and 0770 fails.
  struct stat st;
  return ::lstat(UPDT_JOURNAL_TRUST_DIR, &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

bool sync_dir() {
  vexa::UniqueFd d(::open(UPDT_JOURNAL_TRUST_DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return d && ::fsync(d.get()) == 0;
}

// A record line counts only as 64 lower-case hex digits; an upper-case digit or a trailing "\r"
// makes it a different length or character and it is dropped.
bool is_digest(const std::string &s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

// Every failed check (owner, mode, type, size above 4096 bytes) returns an empty list rather than
// an error, so the caller sees no trusted journal at all.
std::vector<std::string> trusted_journals() {
  std::vector<std::string> out;
  struct stat st;
  if (::lstat(UPDT_JOURNAL_TRUST_DIR, &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
    return out;
  }
  vexa::UniqueFd fd(::open(UPDT_JOURNAL_TRUST_FILE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 022) != 0 || st.st_size > 4096) {
    return out;
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // A read error or an early end of file discards what was read so far.
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  std::istringstream in(text);
  // Lines that are not digests are skipped, not treated as a damaged record.
  for (std::string line; std::getline(in, line);) {
    if (is_digest(line)) out.push_back(line);
  }
  return out;
}

// The list replaces the whole record; an empty vector leaves an empty file. The directory is
// synced after the commit so that the new entry itself reaches the disk.
bool trust_journals(const std::vector<std::string> &digests) {
  if (!trust_dir()) return false;
  std::string text;
  for (const std::string &d : digests) text += d + "\n";
  vexa::Rewrite rw;
  return rw.create(UPDT_JOURNAL_TRUST_FILE, ::geteuid(), ::getegid(), 0600) && rw.write(text) &&
         rw.commit() && sync_dir();
}

bool trust_none() {
  // A record that is already gone counts as success; the directory sync then does not run.
  if (::unlink(UPDT_JOURNAL_TRUST_FILE) != 0) return errno == ENOENT;
  return sync_dir();
}

}  // namespace updt
