// Seccomp trap for settimeofday(2); see settimeofday_trap.h.
#include "tests/settings/settimeofday_trap.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdlib>
#include <cstdio>

#include "sandbox/clock_filter.h"  // VEXA_SECCOMP_NATIVE_ARCH

namespace settingstest {

namespace {

SettimeofdayCalls gCalls;

void note_call(const void *tv, const struct timezone *tz) {
  ++gCalls.count;
  gCalls.timeGiven = tv != nullptr;
  gCalls.zoneGiven = tz != nullptr;
  if (tz) gCalls.zone = *tz;
}

#if !defined(VEXA_TEST_EMULATED)
void on_sigsys(int, siginfo_t *info, void *context) {
  if (info->si_syscall != SYS_settimeofday) std::abort();
  auto *uc = static_cast<ucontext_t *>(context);
#if defined(__x86_64__)
  const auto tv = uc->uc_mcontext.gregs[REG_RDI];
  const auto tz = uc->uc_mcontext.gregs[REG_RSI];
  uc->uc_mcontext.gregs[REG_RAX] = 0;
#elif defined(__aarch64__)
  const auto tv = uc->uc_mcontext.regs[0];
  const auto tz = uc->uc_mcontext.regs[1];
  uc->uc_mcontext.regs[0] = 0;
#else
  const auto tv = uc->uc_mcontext.arm_r0;
  const auto tz = uc->uc_mcontext.arm_r1;
  uc->uc_mcontext.arm_r0 = 0;
#endif
  note_call(reinterpret_cast<const void *>(tv), reinterpret_cast<const struct timezone *>(tz));
}
#endif

}  // namespace

#if defined(VEXA_TEST_EMULATED)
// qemu-user refuses seccomp filters. Under the emulator this test program's
// own settimeofday answers instead of the C library's, so the calls of the
// code under test end here and are noted. (ctest starts the emulator through
// tests/clock_guard.c, so nothing would reach the host's kernel anyway.)
}  // namespace settingstest

int settimeofday(const struct timeval *tv, const struct timezone *tz) noexcept {
  // Through a volatile copy: the C library declares the time argument
  // non-null, and a null one is exactly what is looked for.
  const void *volatile time = tv;
  settingstest::note_call(time, tz);
  return 0;
}

namespace settingstest {

void trap_settimeofday() {}

#else
void trap_settimeofday() {
  static bool installed = false;
  if (installed) return;
  struct sigaction sa {};
  sa.sa_sigaction = on_sigsys;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGSYS, &sa, nullptr) != 0) std::abort();
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, VEXA_SECCOMP_NATIVE_ARCH, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_settimeofday, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
    std::perror("seccomp");
    std::abort();
  }
  installed = true;
}
#endif

const SettimeofdayCalls &settimeofday_calls() { return gCalls; }

}  // namespace settingstest
