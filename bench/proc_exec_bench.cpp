// VLIBCExec("/bin/true") against the leanest way to run the same program by
// hand the same way: posix_spawn and waitpid, the child set up as VLIBCExec
// must set it up (a new session, standard streams on /dev/null, "/" as its
// working directory, the caller's PATH as its whole environment). The floor
// prepares its spawn attributes once, outside the timed loop.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <vlibc/proc.h>

namespace {

void ExecTrueOurs(benchmark::State &state) {
  for (auto _ : state) {
    if (VLIBCExec("/bin/true") != 0) {
      state.SkipWithError("VLIBCExec(\"/bin/true\") failed");
      break;
    }
  }
}

void ExecTrueBaseline(benchmark::State &state) {
  char *argv[] = {const_cast<char *>("/bin/true"), nullptr};
  const char *path = std::getenv("PATH");
  std::string path_var = std::string("PATH=") + (path ? path : "");
  char *envp[] = {path ? path_var.data() : nullptr, nullptr};

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  if (posix_spawnattr_init(&attr) != 0) return state.SkipWithError("posix_spawnattr_init");
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attr);
    return state.SkipWithError("posix_spawn_file_actions_init");
  }
  if (posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID) != 0 ||
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDWR, 0) != 0 ||
      posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO) != 0 ||
      posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO) != 0 ||
      posix_spawn_file_actions_addchdir_np(&actions, "/") != 0) {
    state.SkipWithError("posix_spawn set-up");
  } else {
    for (auto _ : state) {
      pid_t pid = 0;
      int status = 0;
      if (posix_spawn(&pid, "/bin/true", &actions, &attr, argv, envp) != 0 ||
          waitpid(pid, &status, 0) != pid || status != 0) {
        state.SkipWithError("posix_spawn of /bin/true failed");
        break;
      }
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
}

}  // namespace

BENCHMARK(ExecTrueOurs)->Name("Exec/true/ours");
BENCHMARK(ExecTrueBaseline)->Name("Exec/true/baseline");

BENCHMARK_MAIN();
