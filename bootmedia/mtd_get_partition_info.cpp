// Reading the boot loader's FIS directory from an MTD device.
#include <fcntl.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>

#include "bootmedia/mtd.h"
#include "bootmedia/internal/dev_fd.h"

// Reads entries one by one from the start of the device until one whose name begins with 0xFF,
// returning their count with count times VEXA_FIS_ENTRY_SIZE in *pcbOut. A null pBuf with cbBuf 0
// only counts, so a caller can size a buffer first.
extern "C" int VEXAMTDGetPartitionInfo(const char *szDev, VEXA_FIS_DESC *pBuf, int cbBuf,
                                       int *pcbOut) {
  if (!szDev || !pcbOut || (pBuf && cbBuf <= 0) || (!pBuf && cbBuf != 0)) {
    syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
    return -1;
  }
  vexa::boot::DevFd fd(szDev, O_RDONLY);
  if (!fd) {
    syslog(LOG_ERR, "%s(%d): fail to open mtd device, errno = %d", __func__, __LINE__, errno);
    return -1;
  }
  int count = 0;
  long long bytes = 0;
  for (;;) {
    VEXA_FIS_DESC entry;
    std::memset(&entry, 0, sizeof entry);
    errno = 0;
    ssize_t n = VEXADevRead(fd.get(), &entry, sizeof entry);
    // A short read, including reaching the end of the device before a 0xFF entry, fails the whole
    // call.
    if (n != static_cast<ssize_t>(sizeof entry)) {
      syslog(LOG_ERR, "%s(%d): failed to read from %s(errno = %d)", __func__, __LINE__, szDev,
             errno);
      return -1;
    }
    if (static_cast<unsigned char>(entry.name[0]) == 0xFF) break;
    bytes += VEXA_FIS_ENTRY_SIZE;
    ++count;
    if (pBuf) {
      // bytes already includes this entry, so with cbBuf of two entries a third entry fails before
      // it is copied.
      if (bytes > cbBuf) {
        syslog(LOG_ERR, "%s(%d): not enough memory", __func__, __LINE__);
        return -1;
      }
      std::memcpy(&pBuf[count - 1], &entry, sizeof entry);
    }
  }
  *pcbOut = static_cast<int>(bytes);
  return count;
}
