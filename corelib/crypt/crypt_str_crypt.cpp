// The byte cipher over buffers and texts.
#include <syslog.h>

#include <cstring>

#include "corelib/internal/cipher_key.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/vexa_crypt.h"

int VEXABufCrypt(const void *pIn, size_t cbIn, void *pOut, size_t *pcbOut) {
  VEXA_CHECK_PTR_LOG(pIn, -1);
  VEXA_CHECK_PTR_LOG(pOut, -1);
  VEXA_CHECK_PTR_LOG(pcbOut, -1);
  // The output must hold at least the input; e.g. cbIn 3 with *pcbOut 8 enciphers 3 bytes, zeroes
  // the other 5 and sets *pcbOut to 3.
  VEXA_CHECK_LOG(cbIn <= *pcbOut, *pcbOut, -1);

  vexa::crypt::KeySetting setting;
  vexa::crypt::Tables tables;
  // The key setting is read and the tables rebuilt on every call, and the setting is wiped on both
  // paths.
  if (!vexa::crypt::load_key_setting(setting) || !vexa::crypt::build_tables(setting, tables)) {
    explicit_bzero(&setting, sizeof setting);
    return -1;
  }
  explicit_bzero(&setting, sizeof setting);
  auto *out = static_cast<unsigned char *>(pOut);
  // Each output byte depends only on its own input byte, so in place is fine.
  vexa::crypt::apply(tables, static_cast<const unsigned char *>(pIn), out, cbIn);
  std::memset(out + cbIn, 0, *pcbOut - cbIn);
  explicit_bzero(&tables, sizeof tables);
  *pcbOut = cbIn;
  return 0;
}

int VEXAStrCrypt(const char *szIn, char *szOut, size_t cbOut) {
  VEXA_CHECK_PTR_LOG(szIn, -1);
  VEXA_CHECK_PTR_LOG(szOut, -1);
  size_t len = std::strlen(szIn);
  // Requiring len < cbOut leaves at least one byte after the enciphered text, which VEXABufCrypt
  // zeroes, so szOut ends with a NUL.
  if (len >= cbOut) {
    syslog(LOG_ERR, "%s %s(%d): iLen is not enough!!", __FILE_NAME__, __func__, __LINE__);
    return -1;
  }
  size_t cb = cbOut;
  return VEXABufCrypt(szIn, len, szOut, &cb);
}
