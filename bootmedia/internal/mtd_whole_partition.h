// The sequence shared by erase, lock and unlock: open the device read-write,
// read its geometry, then send one request covering the whole partition (the
// erase step of a rewrite opens the device the same way).
#pragma once

#include <fcntl.h>
#include <syslog.h>

#include <cerrno>

#include "bootmedia/mtd.h"
#include "bootmedia/internal/dev_fd.h"

namespace vexa::boot {

// Opens `dev` read-write into `fd` and reads its geometry into `info`; false
// (the failure logged under `op`) when either fails or `dev` is null.
inline bool mtd_open_with_info(const char *op, const char *dev, DevFd &fd, mtd_info_user &info) {
  if (!dev) {
    syslog(LOG_ERR, "%s(%d): parameter error", op, __LINE__);
    return false;
  }
  fd = DevFd(dev, O_RDWR);
  if (!fd) {
    syslog(LOG_ERR, "%s(%d): fail to open mtd device %s, errno = %d", op, __LINE__, dev, errno);
    return false;
  }
  info = mtd_info_user{};
  if (VEXADevIoctl(fd.get(), MEMGETINFO, &info) < 0) {
    syslog(LOG_ERR, "%s(%d): Could not get MTD device info for %s, errno = %d", op, __LINE__,
           dev, errno);
    return false;
  }
  return true;
}

// `op` names the calling operation in its log lines; `fail_fmt` is the line
// logged (with the device and errno) when the request itself fails.
inline int mtd_whole_partition_request(const char *op, const char *dev, unsigned long request,
                                       const char *fail_fmt) {
  DevFd fd;
  mtd_info_user info{};
  if (!mtd_open_with_info(op, dev, fd, info)) return -1;
  erase_info_user range{0, info.size};
  if (VEXADevIoctl(fd.get(), request, &range) < 0) {
    syslog(LOG_ERR, fail_fmt, dev, errno);
    return -1;
  }
  return 0;
}

}  // namespace vexa::boot
