// The hardware driver /dev/vexabios: every request of the power schedule
// passes through here.
//
// A character device gets the real ioctl(2). A regular file at the device
// path is the recording stand-in used by tests (this machine has no such
// driver): each request is appended to the file as one line,
// "0x%08lX" (the request) followed by a blank and the argument bytes in
// lower-case hex ("-" without an argument), and the answers come from the
// environment variable VEXA_BIOS_STANDIN, comma-separated rules:
//   query=<n>       result of VEXA_BIOS_EUP_QUERY (default 0)
//   superio=<n>     value byte that VEXA_BIOS_SUPERIO_READ reads (default 0)
//   fail=<request>  that request fails with EIO (hexadecimal, "0x" allowed;
//                   may be given more than once)
#pragma once

#include <cstddef>

#include "corelib/internal/fd.h"

namespace vexa::sched::bios {

inline constexpr const char *kDevice = "/dev/vexabios";

class Device {
 public:
  // Opens the device read-write (O_CLOEXEC). False with errno set.
  bool open();
  // The request with a pointer argument (NULL for none): the ioctl's
  // result, or -1 with errno set.
  int request(unsigned long req, void *arg);
  void close() { fd_.reset(); }

 private:
  UniqueFd fd_;
  bool standin_ = false;
};

}  // namespace vexa::sched::bios
