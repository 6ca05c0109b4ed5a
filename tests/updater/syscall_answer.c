/*
 * syscall_answer: preloaded into a program that runs under qemu-user, where
 * a seccomp filter cannot be installed. Answers calls of syscall(2) as the
 * seccomp_errno wrapper's filter does, from the environment variable
 *
 *   VEXA_SYSCALL_ANSWER="NR ARG0|any ERRNO[;NR ARG0|any ERRNO]..."
 *
 * The first rule whose system call NR (and first argument ARG0, unless
 * "any") matches a call answers it: -1 with errno ERRNO (ERRNO 0: result 0).
 * Calls no rule matches go to the C library. Both variables are removed from
 * the environment at load, so the program's children (the host's own tools)
 * do not see them.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct rule {
  long nr, arg0;
  int anyArg, err;
};
static struct rule gRules[8];
static int gRuleCount;

__attribute__((constructor)) static void syscall_answer_init(void) {
  const char *rules = getenv("VEXA_SYSCALL_ANSWER");
  for (const char *p = rules; p && *p && gRuleCount < 8;) {
    struct rule r = {0, 0, 0, 0};
    char arg[32];
    if (sscanf(p, "%ld %31s %d", &r.nr, arg, &r.err) != 3) break;
    r.anyArg = strcmp(arg, "any") == 0;
    r.arg0 = r.anyArg ? 0 : strtol(arg, NULL, 10);
    gRules[gRuleCount++] = r;
    p = strchr(p, ';');
    if (p) ++p;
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
  for (int i = 0; i < gRuleCount; ++i) {
    const struct rule *r = &gRules[i];
    if (nr != r->nr || !(r->anyArg || a[0] == r->arg0)) continue;
    if (r->err == 0) return 0;
    errno = r->err;
    return -1;
  }
  long (*next)(long, ...) = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
  return next(nr, a[0], a[1], a[2], a[3], a[4], a[5]);
}
