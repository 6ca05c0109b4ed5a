// Puts the seccomp wrapper (sandbox/seccomp_errno.c) into a sandbox as
// /usr/bin/seccomp_errno. Under an emulator it also puts there the library
// the wrapper preloads instead (syscall_answer.c), and every program the
// sandbox starts through the emulator gets it: a settimeofday no rule
// answers then fails instead of reaching the host's kernel.
#pragma once

#include <string>

#include "sandbox/sandbox.h"

namespace updtest {

inline constexpr const char *kSyscallAnswerLib = "/usr/lib/vexa-test/libupdt_syscall_answer.so";

inline void install_seccomp_errno(vtest::Sandbox &sb) {
  sb.copy_in(vtest::build_dir() + "/tests/updt_seccomp_errno", "/usr/bin/seccomp_errno");
  if (vtest::emulator().empty()) return;
  sb.copy_in(vtest::build_dir() + "/tests/libupdt_syscall_answer.so", kSyscallAnswerLib);
  sb.set_emulator_env("LD_PRELOAD", kSyscallAnswerLib);
}

}  // namespace updtest
