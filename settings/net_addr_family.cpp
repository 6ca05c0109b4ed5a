// Address family of an address text.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <vexasettings/net.h>

#include "corelib/internal/diag.h"

// Returns AF_INET or AF_INET6 for the first family whose inet_pton accepts szIP, else 0; the
// buffer is sized for either address.
extern "C" int VEXANetAddrFamily(const char *szIP) {
  VEXA_CHECK(szIP, 0);
  unsigned char buf[sizeof(struct in6_addr)];
  if (::inet_pton(AF_INET, szIP, buf) == 1) return AF_INET;
  if (::inet_pton(AF_INET6, szIP, buf) == 1) return AF_INET6;
  return 0;
}
