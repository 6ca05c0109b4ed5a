// In-process tests that run the time-zone migration: the calls that would
// set the kernel's clock or time zone succeed without reaching the kernel,
// so the host's are never changed (sandbox/clock_filter.h on this process and
// its children, for the rest of the process). Under qemu-user, which refuses
// seccomp filters, the host program ctest starts the emulator through
// (tests/clock_guard.c) holds the same filter for the whole test. Without
// either, the process stops rather than reach the kernel.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "sandbox/clock_filter.h"

namespace vtest {

inline void keep_kernel_clock() {
#if !defined(VEXA_TEST_EMULATED)
  if (vexa_install_clock_filter() != 0) {
    std::perror("keep_kernel_clock: seccomp");
    std::abort();
  }
#endif
}

}  // namespace vtest
