// The whole demo update of a standard flash appliance (build and preparation
// excluded) against the sum of its floors: `xz -cd` of the archive plus a
// plain copy and compare of every flash image. Both sides run in the same
// kind of sandboxed appliance root, on the same prepared update, and are
// timed inside it around the work alone (wall clock, manual time).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/bench_shell.h"

namespace {

using benchshell::quote;
using benchshell::run;

// Prepares the appliance and its update once per process.
struct Prepared {
  std::string dir, root, loops;
  Prepared() {
    char tmpl[] = "/tmp/vexa-demo-bench.XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir = std::string(tmpl) + "/out";
    run(quote(std::string(VEXA_SOURCE_DIR) + "/tools/demo") + " " + quote(VEXA_BUILD_DIR) +
        " --out " + quote(dir) + " --prepare-only >/dev/null 2>&1");
    root = dir + "/appliance/root";
    std::ifstream env(dir + "/appliance/appliance.env");
    for (std::string line; std::getline(env, line);)
      if (line.rfind("LOOPS=\"", 0) == 0) loops = line.substr(7, line.size() - 8);
  }
  ~Prepared() { (void)std::system(("rm -rf " + quote(dir.substr(0, dir.rfind('/')))).c_str()); }
};

const Prepared &prepared() {
  static Prepared p;
  return p;
}

// Runs `work` inside a fresh sandbox holding the prepared appliance, after the
// data volume is mounted and the update placed; returns the seconds `work` took.
double timed_in_sandbox(const std::string &work) {
  const Prepared &p = prepared();
  const std::string script =
      "set -e; mount -t tmpfs -o size=256m volume1 /volume1; cp -a /demo/upd@te /volume1/; "
      "cd /volume1/upd@te; s=$(date +%s%N); " + work + "; e=$(date +%s%N); "
      "echo ELAPSED_NS=$((e - s))";
  std::string cmd = quote(std::string(VEXA_BUILD_DIR) + "/tools/vexa-sandbox") + " --tools --tree " +
                    quote(p.root);
  std::istringstream loops(p.loops);
  for (std::string l; loops >> l;) cmd += " --loop " + quote(l);
  cmd += " -- /bin/sh -c " + quote(script) + " 2>&1";
  const std::string out = run(cmd);
  const auto pos = out.rfind("ELAPSED_NS=");
  if (pos == std::string::npos) throw std::runtime_error("no time in output:\n" + out);
  return std::strtod(out.c_str() + pos + 11, nullptr) / 1e9;
}

void UpdateOurs(benchmark::State &state) {
  for (auto _ : state)
    state.SetIterationTime(timed_in_sandbox("/volume1/upd@te/updater >/dev/null 2>&1"));
}

void UpdateFloor(benchmark::State &state) {
  for (auto _ : state)
    state.SetIterationTime(timed_in_sandbox(
        "xz -cd hda1.tgz > /volume1/VexaUpgrade.tar; "
        "for f in zImage rd.bin AllLib.tgz; do cp $f /volume1/flash.$f; cmp $f /volume1/flash.$f; done"));
}

}  // namespace

BENCHMARK(UpdateOurs)->Name("DemoUpdate/standard_flash/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateFloor)->Name("DemoUpdate/standard_flash/baseline")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
