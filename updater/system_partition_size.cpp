// Whether the system partition can take the unpacked root-file-system archive.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "updater/version.h"

namespace {

// Kept free in KB on top of the unpacked archive, so the check at the end needs cKBExtract + 10240
// KB.
constexpr int64_t kKBReserve = 10240;        // kept free beside the unpacked archive
// Capacity in KB taken in place of the partition's own size when UPDTIsSystemPartitionResizable
// accepts its sector count.
constexpr uint32_t kKBResizedCapacity = 361431;
// Lowest start accepted for the third partition before the system partition counts as resizable.
constexpr uint64_t kMinThirdPartitionStart = 1333332;

}  // namespace

extern "C" const char *UPDTSystemDevicePath(void) {
  return VLIBCConfSupportRaid() ? "/dev/md0" : "/dev/sda1";
}

// Returns 1 only when the third partition's start is at least kMinThirdPartitionStart and cSectors
// is one of the two sector counts named below; a failed lookup or an earlier start gives 0.
extern "C" int UPDTIsSystemPartitionResizable(int64_t cSectors) {
  uint64_t start = 0;
  int type = 0;
  if (RCPartitionConfigs(3, "/dev/hda", &start, &type) < 0) {
    VEXA_LOG("RCPartitionConfigs(/dev/hda3) failed");
    return 0;
  }
  if (start < kMinThirdPartitionStart) {
    VEXA_LOG("System Partition is not resizeable. (%llu)", static_cast<unsigned long long>(start));
    return 0;
  }
  return cSectors == 273042 || cSectors == 530082;
}

// Returns 1 when cKBExtract plus the reserve fits the partition's capacity in KB, 0 when it does
// not or when the capacity cannot be read.
extern "C" int UPDTCheckSystemPartitionSize(int64_t cKBExtract) {
  uint32_t capacity = 0;  // KB
  if (VLIBCConfSupportRaid()) {
    vexa::UniqueFd fd(::open("/dev/md0", O_RDONLY | O_CLOEXEC));
    if (!fd) {
      VEXA_LOG("Failed to open [%s]", "/dev/md0");
      return 0;
    }
    uint64_t bytes = 0;
    if (::ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
      VEXA_LOG("Failed to ioctl get size [BLKGETSIZE64]");
      return 0;
    }
    // Bytes converted to KB by integer division.
    capacity = static_cast<uint32_t>(bytes / 1024);
  } else {
    uint64_t start = 0;
    int type = 0;
    int64_t sectors = RCPartitionConfigs(1, "/dev/hda", &start, &type);
    if (sectors < 0) {
      VEXA_LOG("RCPartitionConfigs(/dev/hda1) failed");
      return 0;
    }
    // Halving the sector count gives KB for 512-byte sectors; for example 530082 sectors with a
    // late enough third partition gives 361431 KB instead of 265041.
    capacity = UPDTIsSystemPartitionResizable(sectors) ? kKBResizedCapacity
                                                       : static_cast<uint32_t>(sectors / 2);
  }
  // For example cKBExtract 300000 needs 310240 KB, which fits 361431 but not 265041.
  int64_t required = cKBExtract + kKBReserve;
  if (required > static_cast<int64_t>(capacity)) {
    VEXA_LOG("System Partition is not sufficient. (%lu < %lld)", static_cast<unsigned long>(capacity),
             static_cast<long long>(required));
    return 0;
  }
  return 1;
}
