// Base64 (RFC 4648 alphabet) for stored notification passwords.
#include <cstdint>
#include <cstring>

#include <vlibc/error.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/vexa_crypt.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kEncodeBufferSize = 3072;

}  // namespace

namespace vexa::crypt {

void base64_encode(const unsigned char *in, size_t n, char *out) {
  for (size_t i = 0; i < n; i += 3) {
    const size_t left = n - i;
    uint32_t v = static_cast<uint32_t>(in[i]) << 16;
    if (left > 1) v |= static_cast<uint32_t>(in[i + 1]) << 8;
    if (left > 2) v |= in[i + 2];
    *out++ = kAlphabet[(v >> 18) & 0x3F];
    *out++ = kAlphabet[(v >> 12) & 0x3F];
    *out++ = left > 1 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    *out++ = left > 2 ? kAlphabet[v & 0x3F] : '=';
  }
  *out = '\0';
}

}  // namespace vexa::crypt

int VEXAEncodingBase64Decode(const char *szIn, size_t cchIn, void *pOut, size_t *pcbOut) {
  if (!szIn || !pOut || !pcbOut) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return 0;
  }
  auto *out = static_cast<unsigned char *>(pOut);
  const size_t cap = *pcbOut;
  size_t n = 0;
  uint32_t acc = 0;
  int have = 0;     // sextets of the current group
  int padding = 0;  // "=" seen in the current group
  auto emit = [&](unsigned char b) {
    if (n == cap) return false;
    out[n++] = b;
    return true;
  };
  int ok = 1;
  for (size_t i = 0; i < cchIn && ok; ++i) {
    const unsigned char c = static_cast<unsigned char>(szIn[i]);
    if (c == '=') {
      // Padding completes a group of two or three characters.
      if (have + padding < 2 || have + padding >= 4) {
        ok = 0;
        break;
      }
      if (++padding + have == 4) {
        if (!emit(static_cast<unsigned char>(acc >> (have == 2 ? 4 : 10)))) ok = 0;
        else if (have == 3 && !emit(static_cast<unsigned char>(acc >> 2))) ok = 0;
        have = 0;
        acc = 0;
        padding = 0;
        // Nothing may follow a complete padded group.
        if (i + 1 < cchIn) ok = 0;
      }
      continue;
    }
    const int v = vexa::crypt::base64_sextet(c);
    if (v < 0 || padding) {
      ok = 0;
      break;
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++have == 4) {
      if (!emit(static_cast<unsigned char>(acc >> 16)) || !emit(static_cast<unsigned char>(acc >> 8)) ||
          !emit(static_cast<unsigned char>(acc))) {
        ok = 0;
      }
      have = 0;
      acc = 0;
    }
  }
  if (ok && padding) ok = 0;  // a group cut inside its padding
  if (ok && have == 1) ok = 0;  // a stray last character
  if (ok && have >= 2) {
    // A final group without its padding.
    if (!emit(static_cast<unsigned char>(acc >> (have == 2 ? 4 : 10)))) ok = 0;
    else if (have == 3 && !emit(static_cast<unsigned char>(acc >> 2))) ok = 0;
  }
  *pcbOut = n;
  return ok;
}

const char *VEXAEncodingBase64Encode(const void *pData, size_t cbData) {
  static char buffer[kEncodeBufferSize];
  if (!pData) return nullptr;
  std::memset(buffer, 0, sizeof buffer);
  const auto *in = static_cast<const unsigned char *>(pData);
  // The encoding ends before the first group that starts with a zero byte.
  size_t n = 0;
  while (n < cbData && in[n] != 0) n = n + 3 < cbData ? n + 3 : cbData;
  if (vexa::crypt::base64_length(n) + 1 > sizeof buffer) {
    VEXA_ERR(ERR_BUFFER_TOO_SMALL);
    return nullptr;
  }
  vexa::crypt::base64_encode(in, n, buffer);
  return buffer;
}
