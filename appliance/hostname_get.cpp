// Stand-in of the host-name library.
#include <cstring>

#include <vlibc/error.h>

#include "appliance/hostname.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/read_first_line.h"

int VEXALnxGetHostname(char *szHost) {
  if (!szHost) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  char buf[VEXA_HOSTNAME_SIZE] = {};
  if (vexa::read_first_line(VEXA_HOSTNAME_FILE, buf) < 0) {
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  // Cuts at the first CR or LF, so a CRLF line still gives the bare name.
  buf[std::strcspn(buf, "\r\n")] = '\0';
  if (!buf[0]) {
    VEXA_ERR(ERR_NOT_FOUND);
    return -1;
  }
  // Copies the whole buffer, zero padding included, so szHost must hold VEXA_HOSTNAME_SIZE bytes.
  std::memcpy(szHost, buf, sizeof buf);
  return 0;
}
