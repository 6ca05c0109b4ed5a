// Rewriting a configuration file through a temporary file beside it.
//
// Every operation that changes an existing file does it the same way, so a
// failure at any point leaves the target byte for byte as it was:
//
//   vexa::SourceFile src;                       // 1. the target, for reading
//   switch (src.open(path)) { ... }             //    open + fstat, directory refused
//   if (!src.read_all(ERR_FILE_WRITE)) return -1;
//
//   vexa::Rewrite rw;                           // 2. "<path>.XXXXXX" beside it
//   if (!rw.create(path, src.stat())) return -1;
//   rw.write(...); fprintf(rw.stream(), ...);   // 3. the new content
//   if (!rw.commit()) return -1;                // 4.+5. write, fsync, fchown,
//                                               //    fchmod, close, rename
//   // 6. any return before commit(): the destructor removes the temporary
//   //    file; nothing ever touched the target.
//
// The new content is collected in memory (the files are small) and written
// to the temporary file in one go at commit(), so the target's directory
// sees exactly: mkstemp, write, fsync, fchown, fchmod, close, rename.
//
// Failures are recorded in the error state with the CALLER's source unit and
// line (every method takes a defaulted Where: file and line of the call), so the error
// state names the operation that failed, not this helper. Codes:
//   SourceFile::open    ERR_FILE_FSTAT (fstat), ERR_FILE_OPEN (a directory)
//   SourceFile::read_all  the caller's code for a read error, ERR_OUT_OF_MEMORY
//   Rewrite::create     ERR_FILE_OPEN (name too long, mkstemp, stream)
//   Rewrite::commit     ERR_FILE_WRITE (any write, fsync, fchown, fchmod,
//                       close or stream failure), ERR_FILE_RENAME (rename)
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include <vlibc/error.h>

#include "corelib/internal/fd.h"
#include "corelib/internal/file.h"

namespace vexa {

// Position recorded with a failure: defaults to the calling line.
// (A small stand-in for std::source_location, which clang 14 with this
// standard library does not provide; the fuzz build uses clang.)
struct Where {
  static constexpr Where current(const char *file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) noexcept {
    return Where{file, line};
  }
  constexpr const char *file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  const char *file_;
  unsigned line_;
};

// Records `code` in the error state with the file name (without directories)
// and line of `where`.
void record_error(int code, const Where &where);

// The most a reader takes in: larger files fail with the read error.
inline constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

// The file to be read (and possibly rewritten), with its status and content.
class SourceFile {
 public:
  enum class Open {
    kOk,          // open and a regular file
    kCannotOpen,  // open() failed (also: a link in a shared directory such
                  // as /tmp, which is not followed); nothing recorded, errno kept
    kFailed,      // fstat failed (ERR_FILE_FSTAT), or not a regular file
                  // (directory, FIFO, device: ERR_FILE_OPEN); recorded
  };

  SourceFile() = default;
  SourceFile(const SourceFile &) = delete;
  SourceFile &operator=(const SourceFile &) = delete;

  // Opens `path` read-only (O_CLOEXEC, O_NONBLOCK, no link followed in a
  // shared directory) and reads its status from the open file.
  Open open(const char *path, const Where &where = Where::current());

  // Reads the whole file into memory. A read error or a file larger than
  // kMaxFileSize records `read_error_code`
  // (the code differs between operation families), a failed allocation
  // ERR_OUT_OF_MEMORY. The descriptor stays open.
  bool read_all(int read_error_code, const Where &where = Where::current());

  const struct stat &stat() const { return st_; }
  std::string_view text() const { return {data_.get(), size_}; }
  // True when the content is empty or ends with a line feed.
  bool ends_with_newline() const { return size_ == 0 || data_[size_ - 1] == '\n'; }
  void close() { fd_.reset(); }

 private:
  UniqueFd fd_;
  struct stat st_ {};
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// The temporary file that replaces the target on commit().
class Rewrite {
 public:
  Rewrite() { tmp_[0] = '\0'; }  // the name buffer is filled by create()
  ~Rewrite();  // discards the temporary file unless commit() succeeded
  Rewrite(const Rewrite &) = delete;
  Rewrite &operator=(const Rewrite &) = delete;

  // Creates the temporary file "<target>.XXXXXX" (4096-byte name buffer,
  // mode 0600, O_CLOEXEC) in the target's directory. The new file gets
  // owner `uid`, group `gid` and the permission bits mode & 07777
  // (set-user-ID, set-group-ID and sticky included) at commit().
  bool create(const char *target, uid_t uid, gid_t gid, mode_t mode,
              const Where &where = Where::current());
  // The same, taking owner, group and mode from the target's status.
  bool create(const char *target, const struct stat &st, const Where &where = Where::current()) {
    return create(target, st.st_uid, st.st_gid, st.st_mode, where);
  }

  // The output stream of the new content (a memory stream; writes never
  // touch the disk until commit()). For writers that need a FILE*; errors on
  // it are caught by commit() through ferror().
  FILE *stream() const { return out_.get(); }

  // Appends bytes to the new content; false only when out of memory
  // (records ERR_FILE_WRITE).
  bool write(std::string_view data, const Where &where = Where::current());

  // Writes the content to the temporary file, syncs it, sets owner, group
  // and mode, closes it and renames it over the target. After a failure the
  // temporary file is gone and the target unchanged.
  bool commit(const Where &where = Where::current());

  // Removes the temporary file now (the destructor does the same).
  void discard();

  const char *temp_path() const { return tmp_; }

 private:
  char tmp_[4096];
  const char *target_ = nullptr;
  UniqueFd fd_;
  UniqueFile out_;
  char *buf_ = nullptr;
  std::size_t len_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  mode_t mode_ = 0;
  bool exists_ = false;  // the temporary file is on disk
};

}  // namespace vexa
