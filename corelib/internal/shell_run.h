// The one way the system runs a shell command line: /bin/sh -c, waited for.
// Every helper that runs a command line builds its own result on ShellRun.
#pragma once

namespace vexa {

struct ShellRun {
  bool started = false;  // the shell could be started and was waited for
  int exit_code = -1;    // 0..255 when the shell exited normally, else -1
  int signal = 0;        // the signal that ended the shell, else 0

  // The command line ran to its end with exit status 0.
  bool ok() const { return started && signal == 0 && exit_code == 0; }
};

// The result of a status as std::system and waitpid give it (-1: not started).
ShellRun shell_result(int status);

// Runs szCmd through the shell (VLIBCSystem) and waits for it. A NULL
// command is not started. Every text substituted into szCmd must be
// shell-quoted (vexa::shell_quote).
ShellRun shell_run(const char *szCmd);

}  // namespace vexa
