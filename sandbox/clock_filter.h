/*
 * The seccomp filter that keeps what runs in a sandbox away from the host's
 * clock and kernel time zone: settimeofday, clock_settime, adjtimex and
 * clock_adjtime return 0 without reaching the kernel, for the calling process
 * and every process it starts afterwards; a system call of another
 * architecture ends the process. C, so that every place that needs it
 * installs this one: Sandbox::run for each program it starts, the in-process
 * test helper keep_kernel_clock.h, and the host program in front of the
 * emulator of a cross build's tests (tests/clock_guard.c).
 */
#ifndef VEXA_SANDBOX_CLOCK_FILTER_H
#define VEXA_SANDBOX_CLOCK_FILTER_H

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

/* The architecture a seccomp filter of this build checks calls against. */
#if defined(__x86_64__)
#define VEXA_SECCOMP_NATIVE_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define VEXA_SECCOMP_NATIVE_ARCH AUDIT_ARCH_AARCH64
#elif defined(__arm__)
#define VEXA_SECCOMP_NATIVE_ARCH AUDIT_ARCH_ARM
#else
#error "unsupported architecture"
#endif

/* 0 when the filter holds, -1 (errno set) when it could not be installed. */
static inline int vexa_install_clock_filter(void) {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, VEXA_SECCOMP_NATIVE_ARCH, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_settimeofday, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clock_settime, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_adjtimex, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clock_adjtime, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog = {(unsigned short)(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0 ? 0 : -1;
}

#endif
