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
//
// The two sides are measured in alternation (ours, floor, ours, floor, ...):
// the load of a shared machine changes over seconds, and a block of one side
// followed by a block of the other would put that change into the ratio. The
// ours benchmark runs a floor sample after each of its own (outside its timed
// part); the baseline benchmark of the same repetition reports those samples.
// Run alone (a filter without the ours side), the baseline measures its own.
#include <benchmark/benchmark.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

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

const std::string kOursWork =
    "for e in before_network_start before_space_assemble before_scemd_start before_service_start; do " + kWrap +
    "/usr/sbin/updater -c $e -p /etc/VERSION.previous >/dev/null 2>&1 || exit 1; done";
const std::string kFloorWork =
    "for e in 1 2 3 4; do " + kWrap + "/bin/true; done; /bin/sh /usr/bin/startup_floor >/dev/null 2>&1";

// Floor samples taken beside each repetition of the ours benchmark, oldest first.
std::deque<std::vector<double>> &floor_samples() {
  static std::deque<std::vector<double>> q;
  return q;
}

void StartupOurs(benchmark::State &state) {
  std::vector<double> floor;
  for (auto _ : state) {
    state.SetIterationTime(timed_in_sandbox(kOursWork));
    floor.push_back(timed_in_sandbox(kFloorWork));  // not part of this side's time
  }
  floor_samples().push_back(std::move(floor));
}

void StartupFloor(benchmark::State &state) {
  std::vector<double> taken;
  if (!floor_samples().empty()) {
    taken = std::move(floor_samples().front());
    floor_samples().pop_front();
  }
  std::size_t next = 0;
  for (auto _ : state) state.SetIterationTime(next < taken.size() ? taken[next++] : timed_in_sandbox(kFloorWork));
}

}  // namespace

BENCHMARK(StartupOurs)->Name("Startup/build2100_four_events/ours")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(StartupFloor)->Name("Startup/build2100_four_events/baseline")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
