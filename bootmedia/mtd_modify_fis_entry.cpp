// Rewriting one FIS directory entry (request of the appliance kernel).
#include <fcntl.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>

#include "bootmedia/mtd.h"
#include "bootmedia/internal/dev_fd.h"

// Zeroing first means at most sizeof name - 1 bytes are copied and the name always ends with a
// NUL; a null name leaves it all zeros.
extern "C" void VEXAMTDFillFISEntry(VEXA_MTD_FIS_ENTRY *pEntry, const char *szName,
                                    unsigned int start, unsigned int size, unsigned int datalen) {
  if (!pEntry) return;
  std::memset(pEntry, 0, sizeof *pEntry);
  if (szName) std::memcpy(pEntry->name, szName, strnlen(szName, sizeof pEntry->name - 1));
  pEntry->start = start;
  pEntry->size = size;
  pEntry->datalen = datalen;
}

// Opens the device read-write and passes a local copy of the entry to the VEXA_MTD_REQ_FIS_ENTRY
// request, so the caller's entry is never handed to the ioctl; 0, or -1 with the failure logged.
extern "C" int VEXAMTDModifyFISEntry(const char *szDev, const VEXA_MTD_FIS_ENTRY *pEntry) {
  if (!szDev || !pEntry) {
    syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
    return -1;
  }
  vexa::boot::DevFd fd(szDev, O_RDWR);
  if (!fd) {
    syslog(LOG_ERR, "%s(%d): fail to open mtd device %s, errno = %d", __func__, __LINE__, szDev,
           errno);
    return -1;
  }
  VEXA_MTD_FIS_ENTRY req = *pEntry;
  if (VEXADevIoctl(fd.get(), VEXA_MTD_REQ_FIS_ENTRY, &req) < 0) {
    syslog(LOG_ERR, "%s: Failed to set the mtd info of %s by ioctl, errno = %d\n", __func__, szDev,
           errno);
    return -1;
  }
  return 0;
}
