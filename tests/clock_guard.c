/*
 * clock_guard: runs a program with the system calls that set the clock or
 * the kernel's time zone answered with success, without reaching the kernel,
 * for the program and every process it starts.
 *
 *   clock_guard PROGRAM [ARGUMENT...]
 *
 * A cross build's tests run under qemu-user, which refuses the seccomp
 * filters the tests install for themselves and passes such calls of the
 * program it emulates on to the host's kernel. ctest therefore starts the
 * emulator through this host program, and the filter holds for the whole
 * process tree of every test.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "sandbox/clock_filter.h"

int main(int argc, char *argv[]) {
  if (argc < 2) {
    fprintf(stderr, "usage: clock_guard PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  if (vexa_install_clock_filter() != 0) {
    perror("clock_guard: seccomp");
    return 2;
  }
  execv(argv[1], argv + 1);
  fprintf(stderr, "clock_guard: %s: %s\n", argv[1], strerror(errno));
  return 127;
}
