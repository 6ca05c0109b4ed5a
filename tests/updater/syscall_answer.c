/*
 * syscall_answer: preloaded into a program that runs under qemu-user, where
 * a seccomp filter cannot be installed. Answers calls of syscall(2) as the
 * seccomp_errno wrapper's filter does, from the environment variable
 *
 *   VEXA_SYSCALL_ANSWER="NR ARG0|any ERRNO"
 *
 * Calls of system call NR (whose first argument equals ARG0, unless "any")
 * return -1 with errno ERRNO (ERRNO 0: result 0); every other call goes to
 * the C library. Both variables are removed from the environment at load,
 * so the program's children (the host's own tools) do not see them.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int gActive, gAnyArg;
static long gNr, gArg0;
static int gErr;

__attribute__((constructor)) static void syscall_answer_init(void) {
  const char *rule = getenv("VEXA_SYSCALL_ANSWER");
  char arg[32];
  if (rule && sscanf(rule, "%ld %31s %d", &gNr, arg, &gErr) == 3) {
    gActive = 1;
    gAnyArg = strcmp(arg, "any") == 0;
    gArg0 = gAnyArg ? 0 : strtol(arg, NULL, 10);
  }
  unsetenv("VEXA_SYSCALL_ANSWER");
  unsetenv("LD_PRELOAD");
}

long syscall(long nr, ...) {
  va_list ap;
  va_start(ap, nr);
  long a[6];
  for (int i = 0; i < 6; ++i) a[i] = va_arg(ap, long);
  va_end(ap);
  if (gActive && nr == gNr && (gAnyArg || a[0] == gArg0)) {
    if (gErr == 0) return 0;
    errno = gErr;
    return -1;
  }
  long (*next)(long, ...) = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
  return next(nr, a[0], a[1], a[2], a[3], a[4], a[5]);
}
