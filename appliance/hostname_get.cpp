// Stand-in of the host-name library.
#include <cstdio>
#include <cstring>

#include <vlibc/error.h>

#include "appliance/hostname.h"
#include "corelib/internal/diag.h"

int VEXALnxGetHostname(char *szHost) {
  if (!szHost) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  FILE *fp = std::fopen(VEXA_HOSTNAME_FILE, "re");
  if (!fp) {
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  char buf[VEXA_HOSTNAME_SIZE] = {};
  const bool got = std::fgets(buf, sizeof buf, fp) != nullptr;
  (void)std::fclose(fp);
  buf[std::strcspn(buf, "\r\n")] = '\0';
  if (!got || !buf[0]) {
    VEXA_ERR(ERR_NOT_FOUND);
    return -1;
  }
  std::memcpy(szHost, buf, sizeof buf);
  return 0;
}
