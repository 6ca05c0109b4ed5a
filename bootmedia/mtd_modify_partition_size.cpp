// Moving or resizing an MTD partition (request of the appliance kernel).
#include <fcntl.h>
#include <syslog.h>

#include <cerrno>

#include "bootmedia/mtd.h"
#include "bootmedia/internal/dev_fd.h"

// Sends start and size as one VEXA_MTD_PART_SIZE request to the device opened read-write; nothing
// here checks them against the erase block size or the flash size. Returns 0, or -1 with the
// failure logged.
extern "C" int VEXAMTDModifyPartitionSize(const char *szDev, unsigned int start,
                                          unsigned int size) {
  if (!szDev) {
    syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
    return -1;
  }
  vexa::boot::DevFd fd(szDev, O_RDWR);
  if (!fd) {
    syslog(LOG_ERR, "%s(%d): fail to open mtd device %s, errno = %d", __func__, __LINE__, szDev,
           errno);
    return -1;
  }
  VEXA_MTD_PART_SIZE req{start, size};
  if (VEXADevIoctl(fd.get(), VEXA_MTD_REQ_PART_SIZE, &req) < 0) {
    syslog(LOG_ERR, "Failed to set the mtd info of %s by ioctl, errno = %d\n", szDev, errno);
    return -1;
  }
  return 0;
}
