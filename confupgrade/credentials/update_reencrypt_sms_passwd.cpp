// Stored SMS notification password -> its plain Base64 form.
#include <cstring>

#include <vlibc/section.h>

#include "confupgrade/credentials.h"
#include "corelib/internal/diag.h"
#include "confupgrade/credentials/reencrypt_password.h"

int UpdateReEncryptSmsPasswd(void) {
  constexpr size_t kValueSize = 4095;
  char szValue[kValueSize] = {};
  char szNew[kValueSize] = {};
  // Only a negative result counts as a missing value here, so an empty value is still passed on to
  // reencrypt_password.
  if (VLIBCFileGetSectionValue(UPDT_SMS_CONF, "vexasms", "passwd", szValue, sizeof szValue) < 0) {
    return 0;
  }
  int result = vexa::confupgrade::reencrypt_password(szValue, szNew, sizeof szNew, kValueSize);
  if (result == 0 &&
      VLIBCFileSetSectionValue(UPDT_SMS_CONF, "vexasms", "passwd", szNew, "%s=\"%s\"\n") < 0) {
    VEXA_LOG_STATE("VLIBCFileSetSectionValue failed");
    result = -1;
  }
  // Both buffers are wiped whatever the result, since they hold the stored and the re-enciphered
  // password forms.
  explicit_bzero(szValue, sizeof szValue);
  explicit_bzero(szNew, sizeof szNew);
  return result;
}
