// Reading the cipher key setting (see vlibc/crypt.h).
#include "internal/cipher_key.h"

namespace vexa::crypt {

bool load_key_setting(KeySetting &setting) {
  setting = default_key_setting();
  return true;
}

}  // namespace vexa::crypt
