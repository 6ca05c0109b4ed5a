// Rewrite protocol: the source file reader and the temporary file that
// replaces the target (see internal/rewrite.h).
#include "corelib/internal/rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include <vlibc/error.h>

#include "corelib/internal/shared_dir.h"

namespace vexa {

void record_error(int code, const Where &where) {
  // file_name() is a literal of the calling unit; keep only its last component.
  const char *file = where.file_name();
  if (const char *slash = std::strrchr(file, '/')) file = slash + 1;
  VLIBCErrSetEx(code, file, static_cast<int>(where.line()));
}

SourceFile::Open SourceFile::open(const char *path, const Where &where) {
  // Non-blocking: opening a FIFO must not wait for a writer. A link planted
  // in a shared directory such as /tmp is not followed (ELOOP): the old
  // content is never read through it, and a rewrite replaces the link.
  fd_.reset(open_shared(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd_) return Open::kCannotOpen;
  if (::fstat(fd_.get(), &st_) != 0) {
    record_error(ERR_FILE_FSTAT, where);
    fd_.reset();
    return Open::kFailed;
  }
  // Only regular files: a FIFO would block the reader, a device such as
  // /dev/zero would never end.
  if (!S_ISREG(st_.st_mode)) {
    record_error(ERR_FILE_OPEN, where);
    fd_.reset();
    return Open::kFailed;
  }
  return Open::kOk;
}

bool SourceFile::read_all(int read_error_code, const Where &where) {
  // The size from fstat is a hint: the loop reads until end of file, so a
  // file that grows meanwhile (or a pipe, or a /proc file) is read whole.
  if (st_.st_size > 0 && static_cast<std::size_t>(st_.st_size) >= kMaxFileSize) {
    record_error(read_error_code, where);
    return false;
  }
  std::size_t cap = st_.st_size > 0 ? static_cast<std::size_t>(st_.st_size) + 1 : 4096;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[cap]);
  if (!buf) {
    record_error(ERR_OUT_OF_MEMORY, where);
    return false;
  }
  std::size_t len = 0;
  for (;;) {
    if (len == cap) {
      if (cap >= kMaxFileSize) {
        // Configuration files are small; a file this large is not one.
        record_error(read_error_code, where);
        return false;
      }
      std::size_t ncap = cap * 2 < kMaxFileSize ? cap * 2 : kMaxFileSize;
      std::unique_ptr<char[]> nbuf(new (std::nothrow) char[ncap]);
      if (!nbuf) {
        record_error(ERR_OUT_OF_MEMORY, where);
        return false;
      }
      std::memcpy(nbuf.get(), buf.get(), len);
      buf = std::move(nbuf);
      cap = ncap;
    }
    ssize_t n = ::read(fd_.get(), buf.get() + len, cap - len);
    if (n < 0) {
      if (errno == EINTR) continue;
      record_error(read_error_code, where);
      return false;
    }
    if (n == 0) break;
    const bool short_read = static_cast<std::size_t>(n) < cap - len;
    len += static_cast<std::size_t>(n);
    // A regular file of known size that returns less than asked for once
    // that size is read is at its end: no second read needed to see it.
    // (Files of /proc report size 0 and are read until read() returns 0.)
    if (short_read && S_ISREG(st_.st_mode) && st_.st_size > 0 &&
        len >= static_cast<std::size_t>(st_.st_size)) {
      break;
    }
  }
  data_ = std::move(buf);
  size_ = len;
  return true;
}

Rewrite::~Rewrite() { discard(); }

void Rewrite::discard() {
  (void)out_.close();
  std::free(buf_);
  buf_ = nullptr;
  len_ = 0;
  fd_.reset();
  if (exists_) {
    (void)::unlink(tmp_);
    exists_ = false;
  }
}

bool Rewrite::create(const char *target, uid_t uid, gid_t gid, mode_t mode, const Where &where) {
  discard();
  int n = std::snprintf(tmp_, sizeof tmp_, "%s.XXXXXX", target);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof tmp_) {
    // A cut name would no longer end in XXXXXX or lie beside the target.
    record_error(ERR_FILE_OPEN, where);
    return false;
  }
  fd_.reset(::mkostemp(tmp_, O_CLOEXEC));
  if (!fd_) {
    record_error(ERR_FILE_OPEN, where);
    return false;
  }
  exists_ = true;
  out_ = UniqueFile(::open_memstream(&buf_, &len_));
  if (!out_) {
    record_error(ERR_FILE_OPEN, where);
    discard();
    return false;
  }
  target_ = target;
  uid_ = uid;
  gid_ = gid;
  mode_ = mode & 07777;
  return true;
}

bool Rewrite::write(std::string_view data, const Where &where) {
  if (data.empty()) return true;
  if (!out_ || std::fwrite(data.data(), 1, data.size(), out_.get()) != data.size()) {
    record_error(ERR_FILE_WRITE, where);
    return false;
  }
  return true;
}

bool Rewrite::commit(const Where &where) {
  if (!out_ || !exists_) {
    record_error(ERR_FILE_WRITE, where);
    return false;
  }
  // Closing the memory stream publishes buf_/len_; a stream error (failed
  // growth) makes the content incomplete.
  const bool stream_ok = !std::ferror(out_.get());
  const bool closed = out_.close() == 0;
  if (!stream_ok || !closed || !write_all(fd_.get(), buf_, len_) || ::fsync(fd_.get()) != 0 ||
      ::fchown(fd_.get(), uid_, gid_) != 0 ||
      // after fchown: changing the owner clears the set-ID bits
      ::fchmod(fd_.get(), mode_) != 0 || !fd_.close()) {
    record_error(ERR_FILE_WRITE, where);
    discard();
    return false;
  }
  std::free(buf_);
  buf_ = nullptr;
  len_ = 0;
  if (::rename(tmp_, target_) != 0) {
    record_error(ERR_FILE_RENAME, where);
    discard();
    return false;
  }
  exists_ = false;
  return true;
}

}  // namespace vexa
