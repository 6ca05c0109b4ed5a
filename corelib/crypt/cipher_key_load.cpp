// Reading the cipher key setting (see vlibc/crypt.h).
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <vlibc/crypt.h>
#include <vlibc/error.h>
#include <vlibc/keyvalue.h>

#include "corelib/internal/cipher_key.h"
#include "corelib/internal/diag.h"

namespace vexa::crypt {

namespace {

// The characters a salt may use; valid_salt accepts a value only when every one of its characters
// comes from here.
constexpr char kSaltChars[] =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Keeps the caller's error state across reads of keys that may be absent.
class ErrorStateKeeper {
 public:
  // Takes a snapshot of the error code, file and line when constructed; restore puts them back,
  // using the plain setter when no file was recorded.
  ErrorStateKeeper() : code_(VLIBCErrGet()), file_(VLIBCErrGetFile()), line_(VLIBCErrGetLine()) {}
  void restore() const {
    if (file_) VLIBCErrSetEx(code_, file_, line_);
    else VLIBCErrSet(code_);
  }

 private:
  int code_;
  const char *file_;
  int line_;
};

bool parse_u32(const char *text, uint32_t &out) {
  // A leading digit is required, so an empty value, a sign or leading blanks are rejected before
  // strtoull could accept them; e.g. "12a" fails on *end and "4294967296" fails the range check.
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char *end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

bool valid_text(const char *v) { return std::strlen(v) == sizeof(KeySetting::text) - 1; }
bool valid_salt(const char *v) {
  return std::strlen(v) == sizeof(KeySetting::salt) - 1 &&
         std::strspn(v, kSaltChars) == sizeof(KeySetting::salt) - 1;
}

}  // namespace

bool load_key_setting(KeySetting &setting) {
  setting = default_key_setting();
  struct stat st;
  // With no key file, the defaults stand and success is returned; any other stat failure still
  // goes on to read the file.
  if (stat(VLIBC_CIPHER_KEY_FILE, &st) != 0 && errno == ENOENT) return true;

  ErrorStateKeeper kept;
  char value[64];
  // Returns 1 with the value read, 0 when the key is absent, -1 on a failure.
  auto read = [&](const char *key) {
    // value is shared by every key read, so it is cleared before each read.
    std::memset(value, 0, sizeof value);
    int r = VLIBCFileGetKeyValue(VLIBC_CIPHER_KEY_FILE, key, value, sizeof value, 0);
    if (r > 0) return 1;
    if (r == 0) return 0;
    VEXA_LOG_STATE("cannot read cipher key setting %s from %s", key, VLIBC_CIPHER_KEY_FILE);
    return -1;
  };
  auto malformed = [&](const char *key) {
    VEXA_LOG("malformed cipher key setting %s in %s", key, VLIBC_CIPHER_KEY_FILE);
    VEXA_ERR(ERR_BAD_FORMAT);
    explicit_bzero(value, sizeof value);
    return false;
  };

  int r = read("cipher_text");
  if (r < 0) return false;
  if (r > 0) {
    if (!valid_text(value)) return malformed("cipher_text");
    std::memcpy(setting.text, value, sizeof setting.text);
  }
  if ((r = read("cipher_salt")) < 0) return false;
  if (r > 0) {
    if (!valid_salt(value)) return malformed("cipher_salt");
    std::memcpy(setting.salt, value, sizeof setting.salt);
  }
  struct Number {
    const char *key;
    uint32_t *field;
    uint32_t min;
  } numbers[] = {{"cipher_seed", &setting.seed, 0},
                 {"cipher_step_multiplier", &setting.multiplier, 0},
                 {"cipher_step_modulus", &setting.modulus, 1}};
  // A modulus of 0 is refused because Generator::next divides by it; on a failure, fields read
  // before the failing key keep their new values.
  for (const auto &n : numbers) {
    if ((r = read(n.key)) < 0) return false;
    if (r == 0) continue;
    uint32_t v = 0;
    if (!parse_u32(value, v) || v < n.min) return malformed(n.key);
    *n.field = v;
  }
  explicit_bzero(value, sizeof value);
  // Reading absent keys may have set the error state; on success the caller's state is put back.
  kept.restore();
  return true;
}

}  // namespace vexa::crypt
