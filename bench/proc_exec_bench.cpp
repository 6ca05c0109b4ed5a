// VLIBCExec("/bin/true") against the leanest way to run the same program by
// hand: posix_spawn and waitpid.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <vlibc/proc.h>

extern char **environ;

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
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || status != 0) {
      state.SkipWithError("posix_spawn of /bin/true failed");
      break;
    }
  }
}

}  // namespace

BENCHMARK(ExecTrueOurs)->Name("Exec/true/ours");
BENCHMARK(ExecTrueBaseline)->Name("Exec/true/baseline");

BENCHMARK_MAIN();
