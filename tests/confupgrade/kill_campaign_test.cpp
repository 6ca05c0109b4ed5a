// A first start cut short: the updater is killed right before its N-th
// rename or write (tests/confupgrade/kill_at.c) during one start-up event,
// the event is run again, then the rest of the start. The tree must end as
// after an uninterrupted start, the update log aside.
//
// ctest runs a sample of the kill points of every event;
// VEXA_KILL_CAMPAIGN=full sweeps all of them, and each sweep prints a
// CAMPAIGN line per event and operation (tests/confupgrade/run-kill-campaign).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/confupgrade/startup_appliance.h"

namespace {

using startup::Appliance;

bool full_sweep() {
  const char *v = std::getenv("VEXA_KILL_CAMPAIGN");
  return v && std::string(v) == "full";
}

// Runs the killable updater: the preloaded library, natively through the
// environment, under an emulator through the emulator's own.
struct KillableAppliance : Appliance {
  KillableAppliance() {
    sb.copy_in(vtest::build_dir() + "/tests/libconfupgrade_kill_at.so", startup::kKillLib, 0644);
    if (!vtest::emulator().empty()) {
      sb.set_emulator_env("LD_PRELOAD", std::string(updtest::kSyscallAnswerLib) + ":" + startup::kKillLib);
    }
  }
  vtest::RunResult run(const std::string &event, const std::string &kill_at = "",
                       const std::string &count_file = "") {
    vtest::RunOptions opt;
    if (vtest::emulator().empty()) opt.env["LD_PRELOAD"] = startup::kKillLib;
    // A sanitizer build wants its runtime first; the library only wraps calls.
    opt.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    if (!kill_at.empty()) opt.env["VEXA_KILL_AT"] = kill_at;
    if (!count_file.empty()) opt.env["VEXA_KILL_COUNT"] = count_file;
    return sb.run({startup::kUpdater, "-c", event, "-p", startup::kVersion}, opt);
  }
  // The tree without the update log, which records every run.
  vtest::Tree tree() {
    auto t = snapshot();
    t.erase("/var/log/vexaupdate.log");
    return t;
  }
};

// The uninterrupted start, and how many renames and writes each event makes.
struct Reference {
  vtest::Tree tree;
  std::vector<int> renames, writes;
};

const Reference &reference() {
  static const Reference ref = [] {
    Reference r;
    KillableAppliance a;
    a.power_on();
    for (const auto &event : startup::kEvents) {
      EXPECT_EQ(a.run(event, "", "/tmp/kill.count").status, 0) << event;
      int renames = 0, writes = 0;
      EXPECT_EQ(std::sscanf(a.sb.read("/tmp/kill.count").c_str(), "%d %d", &renames, &writes), 2);
      r.renames.push_back(renames);
      r.writes.push_back(writes);
    }
    a.sb.write("/tmp/kill.count", "");
    (void)std::remove(a.sb.host_path("/tmp/kill.count").c_str());
    r.tree = a.tree();
    return r;
  }();
  return ref;
}

struct Outcome {
  bool killed = false;
  bool identical = false;
  std::string diff;
};

Outcome interrupt(size_t event_index, const std::string &op, int n) {
  KillableAppliance a;
  a.power_on();
  Outcome o;
  for (size_t i = 0; i < startup::kEvents.size(); ++i) {
    const auto &event = startup::kEvents[i];
    if (i == event_index) {
      o.killed = a.run(event, op + ":" + std::to_string(n)).status == 128 + SIGKILL;
    }
    EXPECT_EQ(a.run(event).status, 0) << event;
  }
  o.diff = vtest::tree_diff(reference().tree, a.tree());
  o.identical = o.diff.empty();
  return o;
}

// Kill points of one event and operation: every one in a full sweep, else
// the first, the last and every tenth (every 50th under an emulator).
bool sampled(int n, int count) {
  if (full_sweep() || n == 1 || n == count) return true;
  return n % (vtest::emulator().empty() ? 10 : 50) == 0;
}

// "+ /etc/crontab.Ab12Cd (0600)": a temporary file of the rewrite protocol.
bool leaves_scratch(const std::string &diff) {
  static const std::regex scratch(R"(^\+ \S+\.[A-Za-z0-9]{6} \(0[0-7]{3}\)$)");
  std::istringstream in(diff);
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, scratch)) return true;
  }
  return false;
}

// Kills every sampled point of every event, reruns, and calls check(o) for
// each; prints a CAMPAIGN line per event and operation.
template <class Check>
void sweep(const char *what, Check check) {
  const Reference &ref = reference();
  for (size_t e = 0; e < startup::kEvents.size(); ++e) {
    for (const std::string op : {"rename", "write"}) {
      const int count = (op == "rename" ? ref.renames : ref.writes)[e];
      int tried = 0, same = 0, clean = 0;
      for (int n = 1; n <= count; ++n) {
        if (!sampled(n, count)) continue;
        const Outcome o = interrupt(e, op, n);
        ++tried;
        same += o.identical;
        clean += !leaves_scratch(o.diff);
        SCOPED_TRACE(startup::kEvents[e] + " killed at " + op + " " + std::to_string(n));
        EXPECT_TRUE(o.killed);
        if (!o.identical) {
          std::printf("DIFFERS %s %s %d %s\n", startup::kEvents[e].c_str(), op.c_str(), n,
                      o.diff.substr(0, o.diff.find('\n')).c_str());
        }
        check(o);
      }
      std::printf("CAMPAIGN %s %s %s: %d of %d points tried, %d identical, %d without scratch files\n", what,
                  startup::kEvents[e].c_str(), op.c_str(), tried, count, same, clean);
    }
  }
}

TEST(KillCampaign, NoScratchFileSurvivesAnInterruptedEvent) {
  sweep("scratch", [](const Outcome &o) { EXPECT_FALSE(leaves_scratch(o.diff)) << o.diff; });
}

// Not yet true at every point (docs/migration-journal.md, "Known gaps"): a
// row that is complete but not yet recorded runs again, and some rows are
// not safe to run again from every intermediate state.
// tests/confupgrade/run-kill-campaign runs it and prints the figures.
TEST(KillCampaign, DISABLED_EveryInterruptedEventEndsAsTheUninterruptedStart) {
  sweep("identity", [](const Outcome &o) { EXPECT_TRUE(o.identical) << o.diff; });
}

}  // namespace
