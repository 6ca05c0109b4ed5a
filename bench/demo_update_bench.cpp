// The whole demo update of a standard flash appliance (build and preparation
// excluded) against the sum of its floors, bench/demo_update_floor.sh: the
// child processes the update starts (as strace shows them on the prepared
// appliance: the checksum list's `cksum` command lines, the `dd` backups, the
// patch copy's mount/rm/mkdir/cp/umount, the migrations' commands; 81
// processes) run back to back on the same tree, then `xz -cd` of the archive
// and a plain copy and compare of every flash image. Both sides run in the
// same kind of sandboxed appliance root, on the same prepared update, and are
// timed inside it around the work alone (wall clock, manual time).
//
// Beside them, the device time the same update would spend on old parallel
// NOR (the flash simulator's "nor-parallel" timing profile, platform/
// flash_sim.h): reported as the figure's manual time, with erase and
// programming time and the blocks and bytes as counters. Unpaired figures:
// the simulator only counts, nothing waits.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/bench_shell.h"
#include "platform/flash_sim.h"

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
    run("cp " + quote(std::string(VEXA_SOURCE_DIR) + "/bench/demo_update_floor.sh") + " " +
        quote(root + "/demo/update_floor.sh"));
    std::ifstream env(dir + "/appliance/appliance.env");
    std::string unique;
    for (std::string line; std::getline(env, line);) {
      if (line.rfind("LOOPS=\"", 0) == 0) loops = line.substr(7, line.size() - 8);
      if (line.rfind("UNIQUE=", 0) == 0) unique = line.substr(7);
    }
    if (!unique.empty() && unique.front() == '"') unique = unique.substr(1, unique.size() - 2);
    // The same update with a new kernel (fitting its partition) as its only
    // image: /demo/kernel-upd.
    const std::string images = dir + "/kernel-images";
    run("mkdir -p " + quote(images) + " && head -c $((24 * 65536 + 1000)) /dev/urandom > " +
        quote(images + "/zImage") + " && " + quote(std::string(VEXA_SOURCE_DIR) + "/tools/mkupdate") +
        " --out " + quote(root + "/demo/kernel-upd") + " --images " + quote(images) + " --rootfs " +
        quote(dir + "/rootfs") + " --unique " + quote(unique) +
        " --major 4 --minor 1 --phase 0 --build 2100 --xz-level 1 --updater " +
        quote(std::string(VEXA_BUILD_DIR) + "/updater/updater") + " --cksum-tool " +
        quote(std::string(VEXA_BUILD_DIR) + "/tools/vexacksum") + " >/dev/null 2>&1");
  }
  ~Prepared() { (void)std::system(("rm -rf " + quote(dir.substr(0, dir.rfind('/')))).c_str()); }
};

const Prepared &prepared() {
  static Prepared p;
  return p;
}

// Runs `work` inside a fresh sandbox holding the prepared appliance, after the
// data volume is mounted and the update placed; returns the seconds `work` took.
std::string run_in_sandbox(const std::string &work, const std::string &update = "/demo/upd@te");

double timed_in_sandbox(const std::string &work) {
  const std::string out = run_in_sandbox(
      "s=$(date +%s%N); " + work + "; e=$(date +%s%N); echo ELAPSED_NS=$((e - s))");
  const auto pos = out.rfind("ELAPSED_NS=");
  if (pos == std::string::npos) throw std::runtime_error("no time in output:\n" + out);
  return std::strtod(out.c_str() + pos + 11, nullptr) / 1e9;
}

// Runs `work` inside a fresh sandbox holding the prepared appliance, after the
// data volume is mounted and the update placed; returns its output.
std::string run_in_sandbox(const std::string &work, const std::string &update) {
  const Prepared &p = prepared();
  const std::string script =
      "set -e; mount -t tmpfs -o size=256m volume1 /volume1; cp -a " + update + " /volume1/upd@te; "
      "cd /volume1/upd@te; " + work;
  std::string cmd = quote(std::string(VEXA_BUILD_DIR) + "/tools/vexa-sandbox") + " --tools --tree " +
                    quote(p.root);
  std::istringstream loops(p.loops);
  for (std::string l; loops >> l;) cmd += " --loop " + quote(l);
  cmd += " -- /bin/sh -c " + quote(script) + " 2>&1";
  return run(cmd);
}

// The device-time file's value of `key` in the output after "<tag>:" (0 when
// missing).
double device_figure(const std::string &out, const std::string &tag, const std::string &key) {
  auto at = out.find(tag + ":\n");
  if (at == std::string::npos) throw std::runtime_error("no " + tag + " in output:\n" + out);
  auto end = out.find("\n\n", at);
  const std::string block = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
  auto k = block.find("\n" + key + " ");
  return k == std::string::npos ? 0 : std::strtod(block.c_str() + k + key.size() + 2, nullptr);
}

// The runs of `work` with the nor-parallel profile; the device time of the
// run that prints "<tag>:" then its device-time file becomes the iteration time.
void device_time(benchmark::State &state, const std::string &work, const std::string &tag,
                 const std::string &update = "/demo/upd@te") {
  double erase_us = 0, program_us = 0, blocks = 0, bytes = 0;
  for (auto _ : state) {
    const std::string out = run_in_sandbox("export " VEXA_FLASHSIM_TIMING_ENV "=nor-parallel; " + work, update);
    // The figure's run must have updated the appliance (the killed one ends 137).
    const std::string want = tag + (tag == "cut" ? "_status=137" : "_status=0");
    if (out.find(want) == std::string::npos)
      throw std::runtime_error("no " + want + " in output:\n" + out);
    erase_us = device_figure(out, tag, "erase_us");
    program_us = device_figure(out, tag, "program_us");
    blocks = device_figure(out, tag, "erase_blocks");
    bytes = device_figure(out, tag, "program_bytes");
    state.SetIterationTime((erase_us + program_us) / 1e6);
  }
  state.counters["erase_s"] = erase_us / 1e6;
  state.counters["program_s"] = program_us / 1e6;
  state.counters["erase_blocks"] = blocks;
  state.counters["program_bytes"] = bytes;
}

// One run of the updater with its device time in /tmp/<name>, printed after
// "<name>_status=<exit status>", "<name>:" and an empty line.
std::string timed_run(const std::string &name, const std::string &faults = "") {
  return (faults.empty() ? "" : "VEXA_FLASHSIM_FAULTS=" + faults + " ") +
         "VEXA_FLASHSIM_DEVICE_TIME=/tmp/" + name + " /volume1/upd@te/updater >/dev/null 2>&1 "
         "&& echo " + name + "_status=0 || echo " + name + "_status=$?; echo " + name + ":; cat /tmp/" +
         name + " 2>/dev/null; echo; ";
}

void DeviceTimeStandard(benchmark::State &state) {
  device_time(state, timed_run("full"), "full");
}

void DeviceTimeKernelOnly(benchmark::State &state) {
  device_time(state, timed_run("kernel"), "kernel", "/demo/kernel-upd");
}

// Power cut half way through the 20th write of the ramdisk, then the run
// that recovers and updates: the device time of each, the rerun's as figure.
void DeviceTimeInterrupted(benchmark::State &state) {
  device_time(state, timed_run("cut", "tear-write@/dev/mtd2:20") + timed_run("rerun"), "rerun");
}

void DeviceTimeCut(benchmark::State &state) {
  device_time(state, timed_run("cut", "tear-write@/dev/mtd2:20"), "cut");
}

void UpdateOurs(benchmark::State &state) {
  for (auto _ : state)
    state.SetIterationTime(timed_in_sandbox("/volume1/upd@te/updater >/dev/null 2>&1"));
}

void UpdateFloor(benchmark::State &state) {
  for (auto _ : state)
    state.SetIterationTime(timed_in_sandbox("/bin/sh /demo/update_floor.sh >/dev/null 2>&1"));
}

}  // namespace

BENCHMARK(UpdateOurs)->Name("DemoUpdate/standard_flash/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateFloor)->Name("DemoUpdate/standard_flash/baseline")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceTimeStandard)->Name("DemoUpdate/device_time/standard_flash")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceTimeKernelOnly)->Name("DemoUpdate/device_time/kernel_only")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceTimeCut)->Name("DemoUpdate/device_time/interrupted_run")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceTimeInterrupted)->Name("DemoUpdate/device_time/rerun_after_interrupted")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
