// Writing a whole file anew through the rewrite protocol (rewrite.h).
//
//   vexa::replace_file("/etc/TZ", text, 0644);      // the content in one go
//
//   vexa::Rewrite rw;                                // or piece by piece
//   bool ok = vexa::begin_replace(rw, path, 0644);
//   ok = ok && rw.write(head) && rw.write(tail);
//   if (ok && rw.commit()) ...                       // rw.temp_path() for a log
//
// The new content goes to "<path>.XXXXXX" beside the target (made
// exclusively), is synced and renamed over it: a reader sees the old or the
// new file, never a part, and whatever stands at the name (a link included)
// is replaced, never written through.
//
// Owner, group and mode of the new file. A regular file at the very name
// (looked at with lstat: a link is never followed) hands on its owner,
// group and mode (set-ID bits included) — unless it lies in a directory
// every user can write to (/tmp) and belongs to someone else: anyone could
// have planted it there, and its owner would own the new file. Anything
// else (no file, a link, a FIFO, a planted file) gives the process's
// effective user and group (those it creates files with; never the real
// user of a set-user-ID program) and `mode`.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <initializer_list>
#include <string_view>

#include "corelib/internal/rewrite.h"
#include "corelib/internal/shared_dir.h"

namespace vexa {

// Creates the temporary file that replaces `path` on rw.commit(), with the
// owner, group and mode above. Failures are recorded as Rewrite::create
// records them, with the caller's source unit and line.
inline bool begin_replace(Rewrite &rw, const char *path, mode_t mode,
                          const Where &where = Where::current()) {
  struct stat st {};
  if (::lstat(path, &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_uid == ::geteuid() || !in_shared_dir(path))) {
    return rw.create(path, st, where);
  }
  return rw.create(path, ::geteuid(), ::getegid(), mode, where);
}

// Replaces `path` by a file holding exactly the pieces, one after the other.
inline bool replace_file(const char *path, std::initializer_list<std::string_view> pieces,
                         mode_t mode, const Where &where = Where::current()) {
  Rewrite rw;
  if (!begin_replace(rw, path, mode, where)) return false;
  for (std::string_view piece : pieces) {
    if (!rw.write(piece, where)) return false;
  }
  return rw.commit(where);
}

// Replaces `path` by a file holding exactly `content`.
inline bool replace_file(const char *path, std::string_view content, mode_t mode,
                         const Where &where = Where::current()) {
  return replace_file(path, {content}, mode, where);
}

}  // namespace vexa
