// Cipher key setting and the cipher's tables (see vlibc/crypt.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa::crypt {

struct KeySetting {
  char text[10];  // 9 characters
  char salt[3];   // 2 characters
  uint32_t seed;
  uint32_t multiplier;
  uint32_t modulus;
};

// The built-in defaults of the setting.
KeySetting default_key_setting();

// Reads the setting from VLIBC_CIPHER_KEY_FILE over the defaults. Returns
// false (ERR_BAD_FORMAT recorded, the key named in the system log) when a
// value present in the file is malformed. A missing file or key leaves the
// error state untouched.
bool load_key_setting(KeySetting &setting);

// P: permutation, Q: its inverse, R: pairing (R[R[i]] == i).
struct Tables {
  uint8_t p[256];
  uint8_t q[256];
  uint8_t r[256];
};

// Builds the tables for a setting. Returns false (error recorded) when the
// key text cannot be computed.
bool build_tables(const KeySetting &setting, Tables &tables);

// Applies the cipher to n bytes; in and out may be the same buffer.
void apply(const Tables &tables, const unsigned char *in, unsigned char *out, size_t n);

}  // namespace vexa::crypt
