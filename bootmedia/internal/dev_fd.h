// RAII owner of a device descriptor opened through the kernel seam.
#pragma once

#include <utility>

#include "platform/device_io.h"

namespace vexa::boot {

// Owns one descriptor from VEXADevOpen and closes it with VEXADevClose on destruction or on move
// assignment. The value -1 means no descriptor, so a failed open, a default object or a moved-from
// object closes nothing. Copying is deleted, so each descriptor has exactly one closer.
class DevFd {
 public:
  DevFd() = default;
  DevFd(const char *path, int flags) : fd_(VEXADevOpen(path, flags)) {}
  DevFd(const DevFd &) = delete;
  DevFd &operator=(const DevFd &) = delete;
  DevFd(DevFd &&o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  DevFd &operator=(DevFd &&o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) (void)VEXADevClose(fd_);
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~DevFd() {
    if (fd_ >= 0) (void)VEXADevClose(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace vexa::boot
