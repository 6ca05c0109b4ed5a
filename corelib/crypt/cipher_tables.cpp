// Tables of the byte cipher, built from the key setting before every use.
#include <crypt.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <vlibc/crypt.h>
#include <vlibc/error.h>

#include "corelib/internal/cipher_key.h"
#include "corelib/internal/diag.h"

namespace vexa::crypt {

namespace {

constexpr size_t kKeyTextLen = 13;  // length of a traditional DES hash

// 32-bit generator seeded from the key text and advanced by one key character per step.
class Generator {
 public:
  Generator(const KeySetting &s, const char *key) : key_(key), mul_(s.multiplier), mod_(s.modulus) {
    g_ = s.seed;
    for (size_t i = 0; i < kKeyTextLen; ++i) g_ = g_ * static_cast<unsigned char>(key[i]) + i;
  }
  uint32_t next(size_t step) {
    g_ = g_ * mul_ + static_cast<unsigned char>(key_[step % kKeyTextLen]);
    return g_ % mod_;
  }

 private:
  const char *key_;
  uint32_t mul_, mod_, g_;
};

}  // namespace

KeySetting default_key_setting() {
  KeySetting s{};
  std::strcpy(s.text, VLIBC_CIPHER_TEXT_DEFAULT);
  std::strcpy(s.salt, VLIBC_CIPHER_SALT_DEFAULT);
  s.seed = VLIBC_CIPHER_SEED_DEFAULT;
  s.multiplier = VLIBC_CIPHER_STEP_MULTIPLIER_DEFAULT;
  s.modulus = VLIBC_CIPHER_STEP_MODULUS_DEFAULT;
  return s;
}

bool build_tables(const KeySetting &setting, Tables &t) {
  // struct crypt_data is large; keep it off the stack.
  std::unique_ptr<crypt_data> cd(new (std::nothrow) crypt_data{});
  if (!cd) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return false;
  }
  const char *hash = crypt_r(setting.text, setting.salt, cd.get());
  if (!hash || std::strlen(hash) != kKeyTextLen || hash[0] == '*') {
    VEXA_ERR(ERR_GENERAL);
    return false;
  }
  char key[kKeyTextLen + 1];
  std::memcpy(key, hash, sizeof key);
  explicit_bzero(cd.get(), sizeof *cd);

  Generator gen(setting, key);
  bool paired[256] = {};
  for (int i = 0; i < 256; ++i) t.p[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 256; ++i) {
    const int k = 255 - i;
    uint32_t rnd = gen.next(static_cast<size_t>(i));
    std::swap(t.p[k], t.p[(rnd & 0xFF) % static_cast<uint32_t>(k + 1)]);
    if (paired[k]) continue;
    // An even count of positions stays unpaired below any unpaired k, so k > 0 here.
    if (k == 0) {
      t.r[0] = 0;
      paired[0] = true;
      continue;
    }
    rnd >>= 8;
    int ic = static_cast<int>((rnd & 0xFF) % static_cast<uint32_t>(k));
    while (paired[ic]) ic = (ic + 1) % k;
    t.r[k] = static_cast<uint8_t>(ic);
    t.r[ic] = static_cast<uint8_t>(k);
    paired[k] = paired[ic] = true;
  }
  for (int i = 0; i < 256; ++i) t.q[t.p[i]] = static_cast<uint8_t>(i);
  explicit_bzero(key, sizeof key);
  return true;
}

void apply(const Tables &t, const unsigned char *in, unsigned char *out, size_t n) {
  unsigned fast = 0, slow = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned v = t.p[(in[i] + fast) & 0xFF];
    v = t.r[(v + slow) & 0xFF];
    v = t.q[(v - slow) & 0xFF];
    out[i] = static_cast<unsigned char>(v - fast);
    if (++fast == 256) {
      fast = 0;
      if (++slow == 256) slow = 0;
    }
  }
}

}  // namespace vexa::crypt
