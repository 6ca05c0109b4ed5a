// Enciphering a text into its stored Base64 form.
#include <cstring>
#include <memory>
#include <new>

#include <vlibc/crypt.h>
#include <vlibc/error.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/vexa_crypt.h"

char *VLIBCryptSzEncrypt(const char *szText, char *szOut, size_t cbOut) {
  VEXA_CHECK_PTR_LOG(szText, nullptr);
  VEXA_CHECK_PTR_LOG(szOut, nullptr);
  const size_t n = std::strlen(szText);
  // base64_encode writes four characters for each started group of three bytes, then a NUL; e.g. 5
  // bytes need 8 characters and 9 bytes of szOut.
  if (cbOut < vexa::crypt::base64_length(n) + 1) {
    VEXA_ERR(ERR_BUFFER_TOO_SMALL);
    return nullptr;
  }
  std::unique_ptr<unsigned char[]> enc(new (std::nothrow) unsigned char[n + 1]());
  if (!enc) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  // Announcing n + 1 bytes meets VEXABufCrypt's size check; only the n enciphered bytes are
  // encoded.
  size_t cb = n + 1;
  if (VEXABufCrypt(szText, n, enc.get(), &cb) < 0) return nullptr;
  std::memset(szOut, 0, cbOut);
  vexa::crypt::base64_encode(enc.get(), n, szOut);
  explicit_bzero(enc.get(), n + 1);
  return szOut;
}
