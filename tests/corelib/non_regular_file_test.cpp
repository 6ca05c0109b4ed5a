// Key-value, section and line operations on something that is not a regular
// file: a FIFO (opening it for reading would wait for a writer forever) and
// /dev/zero (reading it never ends). Each is refused with the file-open
// error, at once. Each operation runs in a child with an alarm, so a
// regression shows as a failure instead of a hanging test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <vlibc/error.h>
#include <vlibc/hash.h>
#include <vlibc/keyvalue.h>
#include <vlibc/line.h>
#include <vlibc/list.h>
#include <vlibc/section.h>

#include "sandbox/sandbox.h"

namespace {

// One operation under test: a label for traces, a call taking the path, and the result expected on
// failure.
struct Op {
  const char *name;
  std::function<int(const char *)> run;
  int failure;  // the operation's result on a file that cannot be read
};

// Runs op on path in a child; returns "result/error" or what went wrong.
std::string outcome(const Op &op, const char *path) {
  // The pipe carries the child's "result/error" text back to the parent.
  int fds[2];
  if (::pipe(fds) != 0) return "pipe";
  // In the child, the alarm ends a blocked call by signal after 10 seconds. _exit then skips the
  // test process's exit handlers.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(10);
    // Clearing the error first makes the reported code the operation's own.
    VLIBCErrSet(0);
    int r = op.run(path);
    std::string out = std::to_string(r) + "/" + std::to_string(VLIBCErrGet());
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent has closed its write end, so read reaches end of file once the child exits or is
  // killed.
  std::string out;
  char buf[64];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child stopped by the alarm reports a signal instead of a result, which fails the comparison.
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return out;
}

// Builds a hash with an initial size of 512 and, when a key is given, one entry; with a null key
// it stays empty.
PVLIBSZHASH hash_with(const char *key, const char *value) {
  PVLIBSZHASH h = VLIBCSzHashAlloc(512);
  if (h && key) VLIBCSzHashSetValue(&h, key, value);
  return h;
}

TEST(NonRegularFile, RefusedWithTheFileOpenError) {
  // Each operation fails with -1 except VLIBCFileCheckKeyValue, whose failure result is 0.
  const Op ops[] = {
      {"VLIBCFileGetKeyValue",
       [](const char *p) {
         char buf[64];
         return VLIBCFileGetKeyValue(p, "k", buf, sizeof buf, 0);
       },
       -1},
      {"VLIBCFileCheckKeyValue", [](const char *p) { return VLIBCFileCheckKeyValue(p, "k", "v", 1); }, 0},
      {"VLIBCFileSetKeyValue", [](const char *p) { return VLIBCFileSetKeyValue(p, "k", "v", nullptr); }, -1},
      {"VLIBCFileRemoveKey", [](const char *p) { return VLIBCFileRemoveKey(p, "k"); }, -1},
      {"VLIBCFileGetKeys",
       [](const char *p) {
         PVLIBSZHASH h = hash_with(nullptr, nullptr);
         int r = VLIBCFileGetKeys(p, nullptr, &h, "=");
         VLIBCSzHashFree(h);
         return r;
       },
       -1},
      {"VLIBCFileSetKeys",
       [](const char *p) {
         PVLIBSZHASH h = hash_with("k", "v");
         int r = VLIBCFileSetKeys(p, h, nullptr, nullptr);
         VLIBCSzHashFree(h);
         return r;
       },
       -1},
      {"VLIBCFileEnumSection",
       [](const char *p) {
         PVLIBSZLIST l = VLIBCSzListAlloc(512);
         int r = VLIBCFileEnumSection(p, &l);
         VLIBCSzListFree(l);
         return r;
       },
       -1},
      {"VLIBCFileGetSection",
       [](const char *p) {
         PVLIBSZHASH h = hash_with(nullptr, nullptr);
         int r = VLIBCFileGetSection(p, "s", &h);
         VLIBCSzHashFree(h);
         return r;
       },
       -1},
      {"VLIBCFileSetSection",
       [](const char *p) {
         PVLIBSZHASH h = hash_with("k", "v");
         int r = VLIBCFileSetSection(p, "s", nullptr, h, nullptr);
         VLIBCSzHashFree(h);
         return r;
       },
       -1},
      {"VLIBCFileAddSection",
       [](const char *p) {
         PVLIBSZHASH h = hash_with("k", "v");
         int r = VLIBCFileAddSection(p, "s", h, nullptr);
         VLIBCSzHashFree(h);
         return r;
       },
       -1},
      {"VLIBCFileRemoveSection", [](const char *p) { return VLIBCFileRemoveSection(p, "s"); }, -1},
      {"VLIBCFileGetPair",
       [](const char *p) {
         PVLIBSZHASH h = hash_with(nullptr, nullptr);
         int r = VLIBCFileGetPair(p, &h);
         VLIBCSzHashFree(h);
         return r;
       },
       -1},
      {"VLIBCFileGetLine",
       [](const char *p) {
         char buf[64];
         return VLIBCFileGetLine(p, "x", buf, sizeof buf, 0);
       },
       -1},
      {"VLIBCFileSetLine", [](const char *p) { return VLIBCFileSetLine(p, "x", "y", 0); }, -1},
      {"VLIBCFileAddLine (append)", [](const char *p) { return VLIBCFileAddLine(p, nullptr, "y", LINE_AFTER); }, -1},
      {"VLIBCFileAddLine (insert)", [](const char *p) { return VLIBCFileAddLine(p, "x", "y", 0); }, -1},
      {"VLIBCFileReadLines",
       [](const char *p) {
         PVLIBSZLIST l = VLIBCSzListAlloc(512);
         int r = VLIBCFileReadLines(p, &l);
         VLIBCSzListFree(l);
         return r;
       },
       -1},
  };
  vtest::Sandbox sb;
  sb.enter();
  // The FIFO has no writer, so an open for reading that blocked would wait until the alarm.
  ASSERT_EQ(::mkfifo("/tmp/fifo.conf", 0644), 0);
  for (const char *path : {"/tmp/fifo.conf", "/dev/zero"}) {
    for (const Op &op : ops) {
      SCOPED_TRACE(std::string(op.name) + " on " + path);
      // Each operation on each path must report its failure value, a slash and ERR_FILE_OPEN, with
      // no signal.
      EXPECT_EQ(outcome(op, path), std::to_string(op.failure) + "/" + std::to_string(ERR_FILE_OPEN));
    }
  }
  // Still what they were.
  struct stat st{};
  // lstat does not follow links, so this sees the path itself: no writing operation replaced the
  // FIFO with a regular file.
  ASSERT_EQ(::lstat("/tmp/fifo.conf", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
