// Erasing a whole MTD partition.
#include <fcntl.h>
#include <syslog.h>

#include <cerrno>

#include "bootmedia/mtd.h"
#include "internal/dev_fd.h"

extern "C" int VEXAMTDErasePartition(const char *szDev) {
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
  mtd_info_user info{};
  if (VEXADevIoctl(fd.get(), MEMGETINFO, &info) < 0) {
    syslog(LOG_ERR, "%s(%d): Could not get MTD device info for %s, errno = %d", __func__,
           __LINE__, szDev, errno);
    return -1;
  }
  erase_info_user erase{0, info.size};
  if (VEXADevIoctl(fd.get(), MEMERASE, &erase) < 0) {
    syslog(LOG_ERR, "Could not erase MTD device: %s, errno = %d\n", szDev, errno);
    return -1;
  }
  return 0;
}
