// The first start of an updated appliance: the four start-up events
// (`updater -c EVENT -p FILE`) on the realistic previous system of the
// start-up test (build 2100, every migration due), against the floor of the
// child processes that sequence must start: bench/startup_floor.sh runs the
// same commands back to back on the same tree, plus one minimal process per
// event for the updater itself.
//
// Both sides run in a fresh sandboxed appliance root holding a copy of the
// fixture, under the seccomp wrapper that keeps the kernel's time zone out of
// reach, and are timed inside it around the work alone (wall clock).
#include <benchmark/benchmark.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/bench_shell.h"

namespace {

using benchshell::quote;
using benchshell::run;

// The fixture tree with the updater, the wrapper and a real zone file.
struct Prepared {
  std::string dir;
  Prepared() {
    char tmpl[] = "/tmp/vexa-startup-bench.XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    const std::string src = VEXA_SOURCE_DIR, build = VEXA_BUILD_DIR;
    run("cp -a " + quote(src + "/tests/confupgrade/startup/fixture/.") + " " + quote(dir) + " && mkdir -p " +
        quote(dir + "/usr/sbin") + " " + quote(dir + "/usr/bin") + " && cp " + quote(build + "/updater/updater") +
        " " + quote(dir + "/usr/sbin/updater") + " && cp " + quote(build + "/bench/bench_seccomp_errno") + " " +
        quote(dir + "/usr/bin/seccomp_errno") + " && cp " + quote(src + "/bench/startup_floor.sh") + " " +
        quote(dir + "/usr/bin/startup_floor") +
        " && cp /usr/share/zoneinfo/Europe/Amsterdam " + quote(dir + "/usr/share/zoneinfo/Timezone/Amsterdam") +
        " && cp /usr/share/zoneinfo/Asia/Taipei " + quote(dir + "/etc/localtime"));
  }
  ~Prepared() { (void)std::system(("rm -rf " + quote(dir)).c_str()); }
};

const Prepared &prepared() {
  static Prepared p;
  return p;
}

// Runs `work` in a fresh sandbox holding the fixture; the seconds it took.
double timed_in_sandbox(const std::string &work) {
  const std::string script = "s=$(date +%s%N); " + work + "; e=$(date +%s%N); echo ELAPSED_NS=$((e - s))";
  const std::string cmd = quote(std::string(VEXA_BUILD_DIR) + "/tools/vexa-sandbox") + " --tree " +
                          quote(prepared().dir) + " -- /bin/sh -c " + quote(script) + " 2>&1";
  const std::string out = run(cmd);
  const auto pos = out.rfind("ELAPSED_NS=");
  if (pos == std::string::npos) throw std::runtime_error("no time in output:\n" + out);
  return std::strtod(out.c_str() + pos + 11, nullptr) / 1e9;
}

const std::string kWrap = "/usr/bin/seccomp_errno " + std::to_string(SYS_settimeofday) + " any 0 ";

void StartupOurs(benchmark::State &state) {
  const std::string work =
      "for e in before_network_start before_space_assemble before_scemd_start before_service_start; do " +
      kWrap + "/usr/sbin/updater -c $e -p /etc/VERSION.previous >/dev/null 2>&1 || exit 1; done";
  for (auto _ : state) state.SetIterationTime(timed_in_sandbox(work));
}

void StartupFloor(benchmark::State &state) {
  const std::string work = "for e in 1 2 3 4; do " + kWrap + "/bin/true; done; /bin/sh /usr/bin/startup_floor >/dev/null 2>&1";
  for (auto _ : state) state.SetIterationTime(timed_in_sandbox(work));
}

}  // namespace

BENCHMARK(StartupOurs)->Name("Startup/build2100_four_events/ours")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(StartupFloor)->Name("Startup/build2100_four_events/baseline")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
