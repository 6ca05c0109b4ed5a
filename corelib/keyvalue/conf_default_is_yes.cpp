// Yes/no questions to the factory settings file.
#include <strings.h>

#include <vlibc/keyvalue.h>

extern "C" int VLIBCConfDefaultIsYes(const char *szKey) {
  if (!szKey) return 0;
  // Five bytes: a longer value fails to read and so never counts as "yes".
  char value[5] = {};
  if (VLIBCFileGetKeyValue("/etc.defaults/vexainfo.conf", szKey, value, sizeof value, 0) <= 0) {
    return 0;
  }
  return ::strcasecmp(value, "yes") == 0 ? 1 : 0;
}
