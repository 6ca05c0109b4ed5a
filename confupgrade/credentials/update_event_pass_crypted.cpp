// Plain notification password -> its enciphered, Base64-encoded form.
#include <cstring>

#include <vlibc/keyvalue.h>

#include "confupgrade/credentials.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/vexa_crypt.h"
#include "confupgrade/credentials/reencrypt_password.h"

namespace {
constexpr size_t kValueSize = 4095;
}

int UpdateEventPassCrypted(void) {
  // Both buffers hold the password, plain and enciphered, so the Wipe guard below zeroes them on
  // every return, including the early ones.
  char szPass[kValueSize] = {};
  char szCrypted[kValueSize] = {};
  struct Wipe {
    char *a, *b;
    ~Wipe() {
      explicit_bzero(a, kValueSize);
      explicit_bzero(b, kValueSize);
    }
  } wipe{szPass, szCrypted};

  // A missing or empty "eventpass" (a result of 0 or below) leaves nothing to migrate, and that
  // counts as success.
  if (VLIBCFileGetKeyValue(UPDT_INFO_CONF, "eventpass", szPass, sizeof szPass, 0) <= 0) return 0;
  if (!vexa::confupgrade::survives_stored_form(szPass)) {
    VEXA_LOG("enciphered password holds a zero byte, eventpass left unchanged");
    return -1;
  }
  (void)VEXAStrCrypt(szPass, szCrypted, sizeof szCrypted);
  // The terminating zero byte goes along; it is encoded unless the
  // enciphered length is a multiple of three.
  const char *szEncoded = VEXAEncodingBase64Encode(szCrypted, std::strlen(szCrypted) + 1);
  if (!szEncoded) {
    VEXA_LOG("VEXAEncodingBase64Encode failed");
    return -1;
  }
  // The new key is written before the plain one is removed, so a failed write leaves "eventpass"
  // as it was.
  if (VLIBCFileSetKeyValue(UPDT_INFO_CONF, "eventpasscrypted", szEncoded, "%s=\"%s\"\n") < 0) {
    VEXA_LOG("VLIBCFileSetKeyValue failed");
    return -1;
  }
  if (VLIBCFileRemoveKey(UPDT_INFO_CONF, "eventpass") < 0) {
    VEXA_LOG("VLIBCFileRemoveKey failed");
    return -1;
  }
  return 0;
}
