/*
 * seccomp_errno: runs a program with one system call answered by a chosen
 * errno instead of the kernel, to stand in for kernel calls this machine
 * lacks or to make them fail.
 *
 *   seccomp_errno NR ARG0|any ERRNO PROGRAM [ARGUMENT...]
 *
 * Calls of system call NR (whose first argument equals ARG0, unless "any")
 * return -1 with errno ERRNO; ERRNO 0 makes them succeed with result 0.
 * Every other call goes to the kernel. The filter is inherited by children.
 *
 * Under qemu-user (a cross build's tests, VEXA_EMULATOR defined), which
 * refuses seccomp filters, PROGRAM is started through the emulator with
 * VEXA_SYSCALL_ANSWER_LIB preloaded, which answers the same calls made
 * through syscall(3) (see tests/updater/syscall_answer.c).
 */
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "sandbox/clock_filter.h" /* VEXA_SECCOMP_NATIVE_ARCH */

int main(int argc, char *argv[]) {
  if (argc < 5) {
    fprintf(stderr, "usage: seccomp_errno NR ARG0|any ERRNO PROGRAM [ARGUMENT...]\n");
    return 2;
  }
#ifdef VEXA_EMULATOR
  {
    /* Without the library the emulator would only warn and run PROGRAM with
     * its calls going to the host's kernel. */
    if (access(VEXA_SYSCALL_ANSWER_LIB, R_OK) != 0) {
      perror("seccomp_errno: " VEXA_SYSCALL_ANSWER_LIB);
      return 127;
    }
    char preload[512], rule[128];
    snprintf(preload, sizeof preload, "LD_PRELOAD=%s", VEXA_SYSCALL_ANSWER_LIB);
    /* The calls the rule leaves to the kernel get what this machine's kernel
     * answers for the appliance's call natively: ENOSYS. */
    snprintf(rule, sizeof rule, "VEXA_SYSCALL_ANSWER=%s %s %s;%s any %d", argv[1], argv[2],
             argv[3], argv[1], ENOSYS);
    char **args = calloc((size_t)argc + 8, sizeof *args);
    if (!args) return 2;
    int n = 0;
    args[n++] = (char *)VEXA_EMULATOR;
    args[n++] = (char *)"-E";
    args[n++] = preload;
    args[n++] = (char *)"-E";
    args[n++] = rule;
    args[n++] = (char *)"-0";
    args[n++] = argv[4];
    for (int i = 4; i < argc; ++i) args[n++] = argv[i];
    execv(VEXA_EMULATOR, args);
    perror("seccomp_errno: execv " VEXA_EMULATOR);
    return 127;
  }
#endif
  unsigned nr = (unsigned)strtoul(argv[1], NULL, 10);
  int anyArg = strcmp(argv[2], "any") == 0;
  unsigned arg0 = anyArg ? 0 : (unsigned)strtoul(argv[2], NULL, 10);
  unsigned err = (unsigned)strtoul(argv[3], NULL, 10) & SECCOMP_RET_DATA;

  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, VEXA_SECCOMP_NATIVE_ARCH, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arg0, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | err),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  /* With "any" the argument test always falls through to the errno answer. */
  if (anyArg) filter[5] = (struct sock_filter)BPF_STMT(BPF_JMP | BPF_JA, 0);
  struct sock_fprog prog = {(unsigned short)(sizeof filter / sizeof filter[0]), filter};

  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
    perror("seccomp_errno: prctl");
    return 2;
  }
  execv(argv[4], argv + 4);
  perror("seccomp_errno: execv");
  return 127;
}
