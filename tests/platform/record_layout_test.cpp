// Records that cross the C boundary, on the two architectures the project
// builds for: the appliance's 32-bit ARM (ILP32: 4-byte long and pointers)
// and the 64-bit development machine (LP64). This table is the one in
// docs/record-layouts.md; the test fails when a change moves a field.
// Records whose size the flash or the kernel fixes are checked at compile
// time beside their declarations (platform/mtd_abi.h).
#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>

#include <vlibc/hash.h>
#include <vlibc/list.h>

#include <vexasched/vexasched.h>

#include "bootmedia/patch_info.h"
#include "platform/mtd_abi.h"
#include "updater/version.h"

namespace {

// Pointer size picks the expected column: 8 selects LP64, anything else ILP32.
constexpr bool kLp64 = sizeof(void *) == 8;

// One checked fact: a label for the failure message, the value measured in this build, and the
// expected value for each architecture.
struct Row {
  const char *what;
  size_t actual;
  size_t lp64;
  size_t ilp32;
};

// Stringizes the type into the label, e.g. "sizeof VLIBSZHASH".
#define SIZE(T, lp64, ilp32) Row{"sizeof " #T, sizeof(T), lp64, ilp32}
// offsetof of field f in T, labelled "T.f".
#define AT(T, f, lp64, ilp32) Row{#T "." #f, offsetof(T, f), lp64, ilp32}

TEST(RecordLayout, MatchesTheDocumentedTable) {
  // Pointer and long fields make the columns differ. VLIBSZHASH's pNextFree at 16 takes 8 bytes on
  // LP64 and 4 on ILP32, so slots lands at 24 or 20. Records built only from fixed-width fields,
  // such as VEXA_FIS_DESC at 256 bytes, match on both.
  const Row rows[] = {
      SIZE(VLIBSZHASH, 24, 20),
      AT(VLIBSZHASH, cbPool, 0, 0),
      AT(VLIBSZHASH, cbPoolFree, 4, 4),
      AT(VLIBSZHASH, nSlot, 8, 8),
      AT(VLIBSZHASH, nEntry, 12, 12),
      AT(VLIBSZHASH, pNextFree, 16, 16),
      AT(VLIBSZHASH, slots, 24, 20),
      SIZE(VLIBSZHASH_SLOT, 16, 8),
      AT(VLIBSZHASH_SLOT, szValue, 8, 4),
      SIZE(VLIBSZLIST, 32, 24),
      AT(VLIBSZLIST, cbBlock, 0, 0),
      AT(VLIBSZLIST, nItem, 4, 4),
      AT(VLIBSZLIST, cbFree, 8, 8),
      AT(VLIBSZLIST, nSortType, 12, 12),
      AT(VLIBSZLIST, pLow, 16, 16),
      AT(VLIBSZLIST, pEmpty, 24, 20),
      AT(VLIBSZLIST, pszItem, 32, 24),
      SIZE(VEXA_FIS_DESC, 256, 256),
      AT(VEXA_FIS_DESC, flash_base, 16, 16),
      AT(VEXA_FIS_DESC, mem_base, 20, 20),
      AT(VEXA_FIS_DESC, size, 24, 24),
      AT(VEXA_FIS_DESC, entry_point, 28, 28),
      AT(VEXA_FIS_DESC, data_length, 32, 32),
      SIZE(VEXA_MTD_PART_SIZE, 8, 8),
      SIZE(VEXA_MTD_FIS_ENTRY, 28, 28),
      AT(VEXA_MTD_FIS_ENTRY, start, 16, 16),
      AT(VEXA_MTD_FIS_ENTRY, size, 20, 20),
      AT(VEXA_MTD_FIS_ENTRY, datalen, 24, 24),
      SIZE(UPDT_VERSION, 80, 80),
      AT(UPDT_VERSION, majorVersion, 36, 36),
      AT(UPDT_VERSION, version, 52, 52),
      AT(UPDT_VERSION, extractSize, 56, 56),
      AT(UPDT_VERSION, packageExtractSize, 64, 64),
      AT(UPDT_VERSION, indexdbExtractSize, 72, 72),
      SIZE(UPDT_PATCH_INFO, 48, 36),
      AT(UPDT_PATCH_INFO, file, 8, 4),
      AT(UPDT_PATCH_INFO, start, 16, 8),
      AT(UPDT_PATCH_INFO, datalen, 20, 12),
      AT(UPDT_PATCH_INFO, size, 24, 16),
      AT(UPDT_PATCH_INFO, balance, 28, 20),
      AT(UPDT_PATCH_INFO, nadjust, 32, 24),
      AT(UPDT_PATCH_INFO, fneedupdate, 36, 28),
      AT(UPDT_PATCH_INFO, frequired, 40, 32),
      SIZE(UPDT_PART_DEVICE, 16, 8),
      SIZE(VEXA_SCHED_TASK, 30864, 30816),
      AT(VEXA_SCHED_TASK, backend, 8, 4),
      AT(VEXA_SCHED_TASK, id, 16, 8),
      AT(VEXA_SCHED_TASK, owner, 24, 12),
      AT(VEXA_SCHED_TASK, name, 32, 16),
      AT(VEXA_SCHED_TASK, nextTriggerTime, 4128, 4112),
      AT(VEXA_SCHED_TASK, state, 5152, 5136),
      AT(VEXA_SCHED_TASK, week, 5160, 5144),
      AT(VEXA_SCHED_TASK, startYear, 5168, 5152),
      AT(VEXA_SCHED_TASK, lastWorkHour, 5216, 5176),
      AT(VEXA_SCHED_TASK, editDialog, 5224, 5180),
      AT(VEXA_SCHED_TASK, simpleEditForm, 7272, 7228),
      AT(VEXA_SCHED_TASK, app, 7308, 7264),
      AT(VEXA_SCHED_TASK, appArgs, 9356, 9312),
      AT(VEXA_SCHED_TASK, action, 13452, 13408),
      AT(VEXA_SCHED_TASK, cmd, 14476, 14432),
      SIZE(VEXASCHEDULE, 1048, 1048),
      AT(VEXASCHEDULE, command, 24, 24),
      SIZE(VEXA_POWER_ON_HW_SCHEDULE, 308, 308),
      AT(VEXA_POWER_ON_HW_SCHEDULE, enabled, 4, 4),
      AT(VEXA_POWER_ON_HW_SCHEDULE, slots, 8, 8),
      SIZE(VEXA_POWER_CONTROLLER_CMD, 136, 136),
      AT(VEXA_POWER_CONTROLLER_CMD, textLength, 4, 4),
      AT(VEXA_POWER_CONTROLLER_CMD, text, 8, 8),
      AT(VEXA_POWER_CONTROLLER_CMD, serial, 135, 135),
  };
  // EXPECT keeps the loop going, so one run reports every row that moved, each named by its label.
  for (const Row &r : rows) EXPECT_EQ(r.actual, kLp64 ? r.lp64 : r.ilp32) << r.what;
}

// Built with 64-bit file offsets and time on both architectures.
TEST(RecordLayout, FileOffsetsAndTimeAre64Bits) {
  // On 32-bit ARM these are 8 bytes only when the build selects 64-bit offsets and time. The check
  // catches a build that drops those settings.
  EXPECT_EQ(sizeof(off_t), 8u);
  EXPECT_EQ(sizeof(time_t), 8u);
  EXPECT_EQ(sizeof(ino_t), 8u);
}

}  // namespace
