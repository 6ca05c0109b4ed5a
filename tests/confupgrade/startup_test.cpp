// The first start of an updated appliance: a complete previous system (build
// 2100) runs the start-up sequence of the new one, `updater -c EVENT -p FILE`
// for the four start-up events in boot order. The resulting tree is compared
// with the expected difference, reviewed by hand, the reason of every change
// written next to it (startup/boot1.diff). A second start runs the same
// sequence again: the upgrade's rows are done, only the every-boot rows run.
#include <gtest/gtest.h>

#include "sandbox/read_file.h"
#include "tests/confupgrade/startup_appliance.h"

namespace {

using startup::Appliance;
using startup::startup_dir;

TEST(Startup, FirstBootAfterTheUpdateGivesTheExpectedTree) {
  Appliance a;
  const auto before = a.snapshot();
  EXPECT_EQ(a.boot(), (std::vector<int>{0, 0, 0, 0}));
  const auto after = a.snapshot();
  const std::string diff = vtest::tree_diff(before, after);
  const std::string expected = vtest::strip_reasons(vtest::read_file(startup_dir() + "/boot1.diff"));
  EXPECT_EQ(diff, expected) << "actual difference:\n" << diff;
}

TEST(Startup, SecondBootChangesOnlyWhatIsRepeatedByDesign) {
  Appliance a;
  a.boot();
  const auto first = a.snapshot();
  EXPECT_EQ(a.boot(), (std::vector<int>{0, 0, 0, 0}));
  const auto second = a.snapshot();
  // The rows of the upgrade are in the journal and do not run again; the
  // every-boot rows do (startup/boot2.diff gives the reason of each change):
  // the clock file follows the daylight flag of the zone now in effect, the
  // journal names the new boot, the driver logs its start.
  const std::string expected = vtest::strip_reasons(vtest::read_file(startup_dir() + "/boot2.diff"));
  EXPECT_EQ(vtest::tree_diff(first, second), expected) << vtest::tree_diff(first, second);
}

}  // namespace
