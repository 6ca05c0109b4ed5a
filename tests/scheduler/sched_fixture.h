// Shared pieces of the scheduler tests: a sandboxed appliance root with the
// files the scheduler works on, and small helpers.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox/sandbox.h"

namespace schedtest {

// A log line with the source line numbers written as "N" ("unit.cpp:N",
// "unit.cpp (N)", "Function(N): "), so that assertions hold the exact text
// without depending on where in its file a message stands.
inline std::string without_line_numbers(const std::string &text) {
  static const std::regex unit_colon(R"((\w+\.cpp):\d+)");
  static const std::regex unit_paren(R"((\w+\.cpp) \(\d+\))");
  static const std::regex func_paren(R"(^(\w+)\(\d+\): )");
  std::string s = std::regex_replace(text, unit_colon, "$1:N");
  s = std::regex_replace(s, unit_paren, "$1 (N)");
  return std::regex_replace(s, func_paren, "$1(N): ");
}

// The test program's syslog lines (texts only, line numbers as "N"), in order.
inline std::vector<std::string> log_texts(vtest::Sandbox &sb) {
  std::vector<std::string> out;
  for (auto &l : sb.syslog()) out.push_back(without_line_numbers(l.text));
  return out;
}

// A sandbox with /etc/crontab (the given content), /usr/vexa/etc and
// /tmp/lock, entered.
struct SchedRoot {
  explicit SchedRoot(const std::string &crontab = "SHELL=/bin/sh\n") {
    sb.write("/etc/crontab", crontab, 0600);
    sb.mkdir("/usr/vexa/etc");
    sb.mkdir("/tmp/lock");
  }
  void enter() { sb.enter(); }
  vtest::Sandbox sb;
};

// A child process standing in for the cron daemon: it writes its pid to
// /var/run/crond.pid and exits 0 on SIGHUP (1 after 60 s without one).
class HupListener {
 public:
  HupListener() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, &old_);
    pid_ = fork();
    if (pid_ == 0) {
      struct timespec ts{60, 0};
      _exit(sigtimedwait(&set, nullptr, &ts) == SIGHUP ? 0 : 1);
    }
    sigprocmask(SIG_SETMASK, &old_, nullptr);
    FILE *f = fopen("/var/run/crond.pid", "w");
    fprintf(f, "%d\n", pid_);
    fclose(f);
  }
  // True when the child got the hang-up signal (waits for it).
  bool got_hup() {
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
  }
  // True while the child has not been signalled.
  bool still_waiting() {
    int st = 0;
    return waitpid(pid_, &st, WNOHANG) == 0;
  }
  ~HupListener() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  sigset_t old_;
};

}  // namespace schedtest
