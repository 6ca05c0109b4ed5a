// The first starts of an updated appliance: a complete previous system
// (build 2100, startup/fixture) runs the start-up sequence of the new one,
// `updater -c EVENT -p FILE` for the four start-up events in boot order.
// Each start has its own kernel boot id.
#pragma once

#include <sys/syscall.h>

#include <map>
#include <string>
#include <vector>

#include "sandbox/read_file.h"
#include "sandbox/sandbox.h"
#include "tests/confupgrade/tree_diff.h"
#include "tests/updater/seccomp_errno.h"

namespace startup {

inline constexpr const char *kUpdater = "/usr/sbin/updater";
inline constexpr const char *kVersion = "/etc/VERSION.previous";
inline constexpr const char *kKillLib = "/usr/lib/vexa-test/libconfupgrade_kill_at.so";

inline const std::vector<std::string> kEvents = {"before_network_start", "before_space_assemble",
                                                 "before_scemd_start", "before_service_start"};
inline const std::vector<std::string> kRoots = {
    "/etc", "/etc.defaults", "/usr/vexa", "/usr/local/etc", "/var/packages", "/var/services",
    "/var/log", "/tmp", "/usr/share/zoneinfo/Timezone"};

inline std::string startup_dir() { return vtest::source_dir() + "/tests/confupgrade/startup"; }

// The local time file named by the zone it is a copy of (the bytes differ
// between tzdata releases; which zone it is does not).
inline vtest::Tree named_zones(vtest::Tree tree, vtest::Sandbox &sb) {
  auto it = tree.find("/etc/localtime");
  if (it == tree.end()) return tree;
  const std::string bytes = vtest::read_file(sb.host_path("/etc/localtime"));
  for (const char *zone : {"Asia/Taipei", "Europe/Amsterdam"}) {
    if (bytes == vtest::read_file(std::string("/usr/share/zoneinfo/") + zone)) {
      it->second.content = std::string("<zone file ") + zone + ">\n";
    }
  }
  return tree;
}

struct Appliance {
  vtest::Sandbox sb;
  int boots = 0;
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
  // The kernel of the next start: a new boot id.
  void power_on() {
    ++boots;
    sb.set_kernel_file("random/boot_id", "6a0e4c1b-2f3d-4e5a-8b7c-00000000000" + std::to_string(boots) + "\n");
  }
  // One run of an event. The kernel's time zone is answered outside the
  // program, so the host's is never changed.
  vtest::RunResult run_event(const std::string &event) {
    return sb.run({"/usr/bin/seccomp_errno", std::to_string(SYS_settimeofday), "any", "0", kUpdater, "-c",
                   event, "-p", kVersion});
  }
  // One start: the four events in boot order.
  std::vector<int> boot() {
    power_on();
    std::vector<int> status;
    for (const auto &event : kEvents) {
      auto r = run_event(event);
      status.push_back(r.status);
      EXPECT_EQ(r.err, "") << event;
    }
    return status;
  }
};

}  // namespace startup
