// Stored mail notification password -> its plain Base64 form.
#include <cstring>

#include <vlibc/keyvalue.h>

#include "confupgrade/credentials.h"
#include "corelib/internal/diag.h"
#include "confupgrade/credentials/reencrypt_password.h"

int UpdateReEncryptEventPass(void) {
  constexpr size_t kValueSize = 4096;
  char szValue[kValueSize] = {};
  char szNew[kValueSize] = {};
  // Without a stored "eventpasscrypted" (a result of 0 or below) there is nothing to re-encipher,
  // and that counts as success.
  if (VLIBCFileGetKeyValue(UPDT_INFO_CONF, "eventpasscrypted", szValue, sizeof szValue, 0) <= 0) {
    return 0;
  }
  // kValueSize is also the working size for the deciphered password. Only a 0 result reaches the
  // write, so on -1 the stored value stays as it was.
  int result = vexa::confupgrade::reencrypt_password(szValue, szNew, sizeof szNew, kValueSize);
  if (result == 0 &&
      VLIBCFileSetKeyValue(UPDT_INFO_CONF, "eventpasscrypted", szNew, "%s=\"%s\"\n") < 0) {
    VEXA_LOG("VLIBCFileSetKeyValue failed");
    result = -1;
  }
  explicit_bzero(szValue, sizeof szValue);
  explicit_bzero(szNew, sizeof szNew);
  return result;
}
