// Whether the appliance boots from its boot device.
#include <syslog.h>

#include <cstdio>

#include "bootmedia/boot_lock.h"
#include "corelib/internal/file.h"

// Returns 1 only when the first token of VEXA_DYN_MODULE_FILE parses as a nonzero integer; a file
// that cannot be opened, an empty file or a non-numeric token gives 0.
extern "C" int VEXAIsUsbBoot(void) {
  vexa::UniqueFile f(std::fopen(VEXA_DYN_MODULE_FILE, "re"));
  if (!f) {
    syslog(LOG_ERR, "%s(%d): failed to open %s", __FILE_NAME__, __LINE__, VEXA_DYN_MODULE_FILE);
    return 0;
  }
  int value = 0;
  int rc = std::fscanf(f.get(), "%d", &value);
  // A non-numeric token gives rc 0, which is not logged but still returns 0 below.
  if (rc == EOF) {
    syslog(LOG_ERR, "%s:%d fgets failed for SZF_SYS_HAS_DYN_MODULE", __FILE_NAME__, __LINE__);
    return 0;
  }
  return rc == 1 && value != 0 ? 1 : 0;
}
