// Geometry of an MTD partition.
#include <fcntl.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>

#include "bootmedia/mtd.h"
#include "bootmedia/internal/dev_fd.h"

// cbInfo must cover at least one mtd_info_user. All cbInfo bytes are zeroed before the device is
// opened read-only, so a failed open leaves pInfo all zeros; 0, or -1 with the failure logged.
extern "C" int VEXAMTDGetDeviceInfo(const char *szDev, struct mtd_info_user *pInfo, int cbInfo) {
  if (!szDev || !pInfo || cbInfo < static_cast<int>(sizeof(mtd_info_user))) {
    syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
    return -1;
  }
  std::memset(pInfo, 0, static_cast<size_t>(cbInfo));
  vexa::boot::DevFd fd(szDev, O_RDONLY);
  if (!fd) {
    syslog(LOG_ERR, "%s(%d): fail to open mtd device, errno = %d", __func__, __LINE__, errno);
    return -1;
  }
  if (VEXADevIoctl(fd.get(), MEMGETINFO, pInfo) < 0) {
    syslog(LOG_ERR, "%s(%d): fail to get mtd size, errno = %d", __func__, __LINE__, errno);
    return -1;
  }
  return 0;
}
