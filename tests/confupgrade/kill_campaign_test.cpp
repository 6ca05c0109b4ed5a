// The first two starts after an update, one of their events cut short: the
// updater is killed right before its N-th rename or write
// (tests/confupgrade/kill_at.c) during one start-up event of the first or
// the second start, the event is run again, then the rest of the starts. The
// tree must end as after two uninterrupted starts, the update log aside; at
// the end of the first start too, but for the files of kSettlesLater.
//
// ctest runs a sample of the kill points of every event;
// VEXA_KILL_CAMPAIGN=full sweeps all of them, and each sweep prints a
// CAMPAIGN line per start, event and operation
// (tests/confupgrade/run-kill-campaign).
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

constexpr int kBoots = 2;

// What a cut-short first start may leave different until the next start,
// because the row defines its result from the state before it.
struct SettlesLater {
  const char *path;
  const char *reason;
};
constexpr SettlesLater kSettlesLater[] = {
    {"/etc/sysconfig/clock",
     "row 4 (UpdateZoneInfo): the clock file's UTC flag is the daylight flag of the zone in effect before the "
     "zone is set; a rerun after /etc/localtime was replaced takes the new zone's, which the uninterrupted "
     "start takes at its next start"},
};

vtest::Tree without_settling(vtest::Tree t) {
  for (const auto &s : kSettlesLater) t.erase(s.path);
  return t;
}

// The uninterrupted starts, and how many renames and writes each event of
// each start makes.
struct Reference {
  vtest::Tree first, last;
  std::vector<int> renames, writes;  // per start and event
};

const Reference &reference() {
  static const Reference ref = [] {
    Reference r;
    KillableAppliance a;
    for (int boot = 0; boot < kBoots; ++boot) {
      a.power_on();
      for (const auto &event : startup::kEvents) {
        EXPECT_EQ(a.run(event, "", "/tmp/kill.count").status, 0) << event;
        int renames = 0, writes = 0;
        EXPECT_EQ(std::sscanf(a.sb.read("/tmp/kill.count").c_str(), "%d %d", &renames, &writes), 2);
        r.renames.push_back(renames);
        r.writes.push_back(writes);
        (void)std::remove(a.sb.host_path("/tmp/kill.count").c_str());
      }
      (boot == 0 ? r.first : r.last) = a.tree();
    }
    return r;
  }();
  return ref;
}

struct Outcome {
  bool killed = false;
  bool identical = false;
  bool settled_later = false;  // differed after the first start in a file of kSettlesLater only
  std::string diff;
};

// Kills run `point` (start * events + event) at `op` number n.
Outcome interrupt(size_t point, const std::string &op, int n) {
  KillableAppliance a;
  Outcome o;
  for (int boot = 0; boot < kBoots; ++boot) {
    a.power_on();
    for (size_t i = 0; i < startup::kEvents.size(); ++i) {
      const auto &event = startup::kEvents[i];
      if (boot * startup::kEvents.size() + i == point) {
        o.killed = a.run(event, op + ":" + std::to_string(n)).status == 128 + SIGKILL;
      }
      EXPECT_EQ(a.run(event).status, 0) << event;
    }
    if (boot == 0) {
      o.diff = vtest::tree_diff(without_settling(reference().first), without_settling(a.tree()));
      o.settled_later = o.diff.empty() && !vtest::tree_diff(reference().first, a.tree()).empty();
    }
  }
  o.diff += vtest::tree_diff(reference().last, a.tree());
  o.identical = o.diff.empty();
  return o;
}

// Kill points of one event and operation: every one in a full sweep, else
// every 40th from `offset` (every 120th under an emulator) and, for the
// check that takes them, the last.
bool sampled(int n, int count, int offset, bool last) {
  if (full_sweep() || (last && n == count)) return true;
  return n % (vtest::emulator().empty() ? 40 : 120) == offset;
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
void sweep(const char *what, int offset, bool last, Check check) {
  const Reference &ref = reference();
  for (size_t p = 0; p < ref.renames.size(); ++p) {
    const std::string where =
        "start " + std::to_string(p / startup::kEvents.size() + 1) + " " + startup::kEvents[p % startup::kEvents.size()];
    for (const std::string op : {"rename", "write"}) {
      const int count = (op == "rename" ? ref.renames : ref.writes)[p];
      int tried = 0, same = 0, clean = 0, later = 0;
      for (int n = 1; n <= count; ++n) {
        if (!sampled(n, count, offset, last)) continue;
        const Outcome o = interrupt(p, op, n);
        ++tried;
        same += o.identical;
        clean += !leaves_scratch(o.diff);
        later += o.settled_later;
        SCOPED_TRACE(where + " killed at " + op + " " + std::to_string(n));
        EXPECT_TRUE(o.killed);
        if (!o.identical) {
          std::printf("DIFFERS %s %s %d %s\n", where.c_str(), op.c_str(), n,
                      o.diff.substr(0, o.diff.find('\n')).c_str());
        }
        check(o);
      }
      std::printf(
          "CAMPAIGN %s %s %s: %d of %d points tried, %d identical, %d without scratch files, %d settled at the next "
          "start\n",
          what, where.c_str(), op.c_str(), tried, count, same, clean, later);
    }
  }
}

TEST(KillCampaign, NoScratchFileSurvivesAnInterruptedEvent) {
  sweep("scratch", 3, false, [](const Outcome &o) { EXPECT_FALSE(leaves_scratch(o.diff)) << o.diff; });
}

// tests/confupgrade/run-kill-campaign runs every point and prints the figures.
TEST(KillCampaign, EveryInterruptedEventEndsAsTheUninterruptedStart) {
  sweep("identity", 0, true, [](const Outcome &o) { EXPECT_TRUE(o.identical) << o.diff; });
}

}  // namespace
