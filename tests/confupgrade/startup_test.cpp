// The first start of an updated appliance: a complete previous system (build
// 2100) runs the start-up sequence of the new one, `updater -c EVENT -p FILE`
// for the four start-up events in boot order. The resulting tree is compared
// with the expected difference, reviewed by hand, the reason of every change
// written next to it (startup/boot1.diff). A second start runs the same
// sequence again: only the effects repeated by design may change the tree.
#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/sandbox.h"
#include "tests/confupgrade/tree_diff.h"
#include "tests/updater/seccomp_errno.h"

namespace {

constexpr const char *kUpdater = "/usr/sbin/updater";
constexpr const char *kVersion = "/etc/VERSION.previous";

const std::vector<std::string> kEvents = {"before_network_start", "before_space_assemble",
                                          "before_scemd_start", "before_service_start"};
const std::vector<std::string> kRoots = {"/etc",          "/etc.defaults",  "/usr/vexa",
                                         "/usr/local/etc", "/var/packages", "/var/services",
                                         "/var/log",      "/tmp",           "/usr/share/zoneinfo/Timezone"};

std::string startup_dir() { return vtest::source_dir() + "/tests/confupgrade/startup"; }

std::string read_host(const std::string &path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The local time file named by the zone it is a copy of (the bytes differ
// between tzdata releases; which zone it is does not).
vtest::Tree named_zones(vtest::Tree tree, vtest::Sandbox &sb) {
  auto it = tree.find("/etc/localtime");
  if (it == tree.end()) return tree;
  const std::string bytes = read_host(sb.host_path("/etc/localtime"));
  for (const char *zone : {"Asia/Taipei", "Europe/Amsterdam"}) {
    if (bytes == read_host(std::string("/usr/share/zoneinfo/") + zone)) {
      it->second.content = std::string("<zone file ") + zone + ">\n";
    }
  }
  return tree;
}

struct Appliance {
  vtest::Sandbox sb;
  Appliance() {
    sb.copy_tree_in(startup_dir() + "/fixture", "/");
    // A real zone file of this machine's tzdata stands for the appliance's.
    sb.copy_in("/usr/share/zoneinfo/Europe/Amsterdam", "/usr/share/zoneinfo/Timezone/Amsterdam", 0644);
    // The zone the previous system ran in ("Taipei" of /etc/sysconfig/clock).
    sb.copy_in("/usr/share/zoneinfo/Asia/Taipei", "/etc/localtime", 0644);
    sb.copy_in(vtest::build_dir() + "/updater/updater", kUpdater);
    updtest::install_seccomp_errno(sb);
  }
  vtest::Tree snapshot() { return named_zones(vtest::snapshot(sb, kRoots), sb); }
  // One start: the four events in boot order. The kernel's time zone is
  // answered outside the program, so the host's is never changed.
  std::vector<int> boot() {
    std::vector<int> status;
    for (const auto &event : kEvents) {
      auto r = sb.run({"/usr/bin/seccomp_errno", std::to_string(SYS_settimeofday), "any", "0", kUpdater,
                       "-c", event, "-p", kVersion});
      status.push_back(r.status);
      EXPECT_EQ(r.err, "") << event;
    }
    return status;
  }
};

TEST(Startup, FirstBootAfterTheUpdateGivesTheExpectedTree) {
  Appliance a;
  const auto before = a.snapshot();
  EXPECT_EQ(a.boot(), (std::vector<int>{0, 0, 0, 0}));
  const auto after = a.snapshot();
  const std::string diff = vtest::tree_diff(before, after);
  const std::string expected = vtest::strip_reasons(read_host(startup_dir() + "/boot1.diff"));
  EXPECT_EQ(diff, expected) << "actual difference:\n" << diff;
}

TEST(Startup, SecondBootChangesOnlyWhatIsRepeatedByDesign) {
  Appliance a;
  a.boot();
  const auto first = a.snapshot();
  EXPECT_EQ(a.boot(), (std::vector<int>{0, 0, 0, 0}));
  const auto second = a.snapshot();
  // Repeated by design, nothing else (startup/boot2.diff gives the reason of
  // each): the preferred time server moves to the end again and the new
  // restrict lines are appended again, the clock file follows the daylight
  // flag of the zone now in effect, the SNMP agent's community line and
  // "RewriteOptions Inherit" are added again, the driver logs its start.
  const std::string expected = vtest::strip_reasons(read_host(startup_dir() + "/boot2.diff"));
  EXPECT_EQ(vtest::tree_diff(first, second), expected) << vtest::tree_diff(first, second);
}

}  // namespace
