/*
 * kill_at: preloaded into the updater by the interruption tests. Kills the
 * process with SIGKILL right before its N-th rename or its N-th write to a
 * regular file, from the environment variable
 *
 *   VEXA_KILL_AT="rename:N" | "write:N"
 *
 * Only a process named "updater" counts (a wrapper in front of it passes the
 * variables on); the updater removes both variables at load, so its children
 * (the host's own tools) neither count nor die. At exit the updater writes
 * the numbers of renames and writes ("R W") to the file VEXA_KILL_COUNT
 * names, if set.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kNone, kRename, kWrite };
static int gOp = kNone;
static long gAt, gCount[3];
static char gCountFile[256];

static void report_count(void) {
  if (!gCountFile[0]) return;
  FILE *f = fopen(gCountFile, "we");
  if (!f) return;
  fprintf(f, "%ld %ld\n", gCount[kRename], gCount[kWrite]);
  fclose(f);
}

__attribute__((constructor)) static void kill_at_init(void) {
  if (strcmp(program_invocation_short_name, "updater") != 0) return;
  const char *rule = getenv("VEXA_KILL_AT");
  const char *count = getenv("VEXA_KILL_COUNT");
  if (rule && strncmp(rule, "rename:", 7) == 0) {
    gOp = kRename;
    gAt = strtol(rule + 7, NULL, 10);
  } else if (rule && strncmp(rule, "write:", 6) == 0) {
    gOp = kWrite;
    gAt = strtol(rule + 6, NULL, 10);
  }
  if (count) {
    snprintf(gCountFile, sizeof gCountFile, "%s", count);
    atexit(report_count);
  }
  unsetenv("VEXA_KILL_AT");
  unsetenv("VEXA_KILL_COUNT");
  unsetenv("LD_PRELOAD");
}

static void tick(int op) {
  if (++gCount[op] == gAt && op == gOp) {
    kill(getpid(), SIGKILL);
    for (;;) pause();
  }
}

int rename(const char *from, const char *to) {
  tick(kRename);
  int (*next)(const char *, const char *) = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
  return next(from, to);
}

int renameat(int fromdir, const char *from, int todir, const char *to) {
  tick(kRename);
  int (*next)(int, const char *, int, const char *) =
      (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
  return next(fromdir, from, todir, to);
}

ssize_t write(int fd, const void *buf, size_t n) {
  struct stat st;
  if ((gCountFile[0] || gOp != kNone) && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) tick(kWrite);
  ssize_t (*next)(int, const void *, size_t) = (ssize_t (*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  return next(fd, buf, n);
}
