// Keeps the update log small: emptied at start-up once it has grown too big.
#include <sys/stat.h>

#include <vlibc/error.h>

#include "updater/report.h"

extern "C" void UPDTLogReset(void) {
  if (gblReportsOff) return;
  struct stat st;
  if (::stat(UPDT_LOG_FILE, &st) != 0) return;
  if (st.st_size > UPDT_LOG_MAX_SIZE) VLIBCErrLogClear(UPDT_LOG_FILE);
}
