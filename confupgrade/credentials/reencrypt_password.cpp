// Re-enciphering a stored notification password.
#include "confupgrade/credentials/reencrypt_password.h"

#include <cstring>
#include <memory>
#include <new>

#include <vlibc/crypt.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/vexa_crypt.h"

namespace vexa::confupgrade {

namespace {

// Zero-filled heap buffer that is wiped when released: it holds a password.
struct SecretBuffer {
  explicit SecretBuffer(size_t n) : size(n), data(new (std::nothrow) char[n]()) {}
  ~SecretBuffer() {
    if (data) explicit_bzero(data.get(), size);
  }
  size_t size;
  std::unique_ptr<char[]> data;
};

}  // namespace

bool survives_stored_form(const char *szPlain) {
  const size_t n = std::strlen(szPlain);
  SecretBuffer enc(n + 1);
  if (!enc.data || VEXAStrCrypt(szPlain, enc.data.get(), enc.size) < 0) return false;
  return std::strlen(enc.data.get()) == n;
}

int reencrypt_password(const char *szStored, char *szOut, size_t cbOut, size_t cbWork) {
  const size_t cch = std::strlen(szStored);
  // One byte more than the value's length: the decoded bytes always end in a zero.
  SecretBuffer decoded(cch + 1);
  SecretBuffer plain(cbWork);
  if (!decoded.data || !plain.data) {
    VEXA_LOG("Out of memory");
    return -1;
  }
  size_t cb = cch;
  if (VEXAEncodingBase64Decode(szStored, cch, decoded.data.get(), &cb) != 1) {
    VEXA_LOG("VEXAEncodingBase64Decode failed");
    return -1;
  }
  // The first form ends the enciphered bytes at their first zero byte; a zero
  // before the last decoded byte would cut the password there.
  if (cb > 1 && std::memchr(decoded.data.get(), 0, cb - 1)) {
    VEXA_LOG("stored password holds a zero byte, left unchanged");
    return -1;
  }
  if (VEXAStrCrypt(decoded.data.get(), plain.data.get(), plain.size) < 0) {
    VEXA_LOG("VEXAStrCrypt failed");
    return -1;
  }
  if (!survives_stored_form(plain.data.get())) {
    VEXA_LOG("enciphered password holds a zero byte, left unchanged");
    return -1;
  }
  if (!VLIBCryptSzEncrypt(plain.data.get(), szOut, cbOut)) {
    VEXA_LOG("VLIBCryptSzEncrypt failed");
    return -1;
  }
  return 0;
}

}  // namespace vexa::confupgrade
