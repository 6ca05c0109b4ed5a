// minisign public keys and signatures, verified with libsodium.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "updater/internal/update_signature.h"
#include "updater/signature.h"

namespace updt {
namespace {

// kTrusted ends in a space: a line must start with "trusted comment: " and that whole prefix is
// cut from the stored comment.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// A key file is taken in one read of at most this many bytes; any longer content is not seen by
// the parser.
constexpr size_t kKeyFileMax = 4096;

// The lines of a text, each without its "\n" (and a "\r" before it).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Base64 (standard alphabet, "=" padding) of exactly `n` bytes.
bool decode(std::string_view b64, unsigned char *bin, size_t n) {
  size_t len = 0;
  const char *end = nullptr;
  std::vector<unsigned char> buf(n + 3);
  if (sodium_base642bin(buf.data(), buf.size(), b64.data(), b64.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != b64.data() + b64.size() || len != n) {
    return false;
  }
  std::memcpy(bin, buf.data(), n);
  return true;
}

}  // namespace

bool parse_public_key(std::string_view text, PublicKey &out, std::string &why) {
  auto lines = lines_of(text);
  // A key file is an untrusted comment line followed by the key line; later lines are not read.
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
    why = "not a minisign public key (no \"untrusted comment:\" line)";
    return false;
  }
  // 42 bytes: two algorithm bytes, an 8-byte key id at offset 2 and the 32-byte key at offset 10.
  unsigned char raw[42];
  if (!decode(lines[1], raw, sizeof raw)) {
    why = "its key line is not the Base64 of a 42-byte key";
    return false;
  }
  if (raw[0] != 'E' || raw[1] != 'd') {
    why = "not an Ed25519 key";
    return false;
  }
  std::memcpy(out.id.data(), raw + 2, 8);
  std::memcpy(out.key.data(), raw + 10, 32);
  return true;
}

bool parse_signature(std::string_view text, Signature &out, std::string &why) {
  auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    why = "it is not a minisign signature (four lines: untrusted comment, signature, "
          "trusted comment, global signature)";
    return false;
  }
  // 74 bytes: two algorithm bytes, an 8-byte key id at offset 2 and the 64-byte signature at
  // offset 10.
  unsigned char raw[74];
  if (!decode(lines[1], raw, sizeof raw)) {
    why = "its signature line is not the Base64 of a 74-byte signature";
    return false;
  }
  if (raw[0] == 'E' && raw[1] == 'D') {
    out.prehashed = true;
  } else if (raw[0] == 'E' && raw[1] == 'd') {
    out.prehashed = false;
  } else {
    why = "its signature algorithm is unknown";
    return false;
  }
  std::memcpy(out.id.data(), raw + 2, 8);
  std::memcpy(out.sig.data(), raw + 10, 64);
  // The comment is stored without its prefix; the global signature checked in verify_signature
  // covers exactly these bytes.
  out.trusted_comment.assign(lines[2].substr(kTrusted.size()));
  if (!decode(lines[3], out.global_sig.data(), out.global_sig.size())) {
    why = "its global signature line is not the Base64 of a 64-byte signature";
    return false;
  }
  return true;
}

std::string key_id_text(const std::array<unsigned char, 8> &id) {
  // minisign prints the id as a little-endian 64-bit number.
  char text[17];
  // Bytes are printed last to first: id bytes 01 02 03 04 05 06 07 08 give "0807060504030201".
  // Each snprintf writes two digits and a NUL, and the last NUL ends the text at index 16.
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", id[7 - i]);
  return text;
}

std::string verify_signature(const Signature &s, const PublicKey &key, std::string_view message) {
  if (sodium_init() < 0) return "the signature library cannot be initialised";
  // Key ids are compared first, so a signature made with another key names both ids instead of
  // failing as a bad signature.
  if (s.id != key.id) return "it is from key " + key_id_text(s.id) + ", not " + key_id_text(key.id);
  const auto *msg = reinterpret_cast<const unsigned char *>(message.data());
  unsigned char hash[crypto_generichash_BYTES_MAX];
  const unsigned char *signed_bytes = msg;
  unsigned long long signed_len = message.size();
  // Prehashed signatures cover the unkeyed generic hash of the message at its largest output size
  // (64 bytes), not the message itself.
  if (s.prehashed) {
    crypto_generichash(hash, sizeof hash, msg, message.size(), nullptr, 0);
    signed_bytes = hash;
    signed_len = sizeof hash;
  }
  if (crypto_sign_verify_detached(s.sig.data(), signed_bytes, signed_len, key.key.data()) != 0) {
    return "the signature of " + std::string(UPDT_MANIFEST) + " does not verify with key " +
           key_id_text(key.id) + " (" + key.file + ")";
  }
  // The global signature covers the 64 raw signature bytes followed by the trusted comment, which
  // ties the comment to this signature.
  std::string global(s.sig.begin(), s.sig.end());
  global += s.trusted_comment;
  if (crypto_sign_verify_detached(s.global_sig.data(),
                                  reinterpret_cast<const unsigned char *>(global.data()),
                                  global.size(), key.key.data()) != 0) {
    return "the trusted comment of the signature does not verify with key " +
           key_id_text(key.id) + " (" + key.file + ")";
  }
  return {};
}

TrustedKeys read_trusted_keys(const char *dir) {
  TrustedKeys out;
  vexa::UniqueFd dfd(::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A missing or unopenable directory gives no keys and `files` of 0.
  if (!dfd) return out;  // no key directory: no key
  // dup, so closedir leaves `dfd` open for the openat calls below.
  DIR *d = ::fdopendir(::dup(dfd.get()));
  if (!d) return out;
  std::vector<std::string> names;
  while (struct dirent *e = ::readdir(d)) {
    std::string_view name = e->d_name;
    // Names starting with '.' are skipped, and so is a name that is just ".pub".
    if (name.size() > 4 && name.ends_with(".pub") && name[0] != '.') names.emplace_back(name);
  }
  ::closedir(d);
  // Sorting makes the key order independent of the order readdir returns.
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    // Counted before any read, so an unreadable or unparsable file still counts.
    ++out.files;
    std::string text, why;
    PublicKey key;
    key.file = std::string(dir) + "/" + name;
    // The key directory belongs to root: its files may be links.
    vexa::UniqueFd fd(::openat(dfd.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
      VEXA_LOG("the update key %s cannot be read: %m", key.file.c_str());
      continue;
    }
    char buf[kKeyFileMax];
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      VEXA_LOG("the update key %s cannot be read: %m", key.file.c_str());
      continue;
    }
    // A file that does not parse is logged and counted but adds no key.
    if (!parse_public_key(std::string_view(buf, static_cast<size_t>(n)), key, why)) {
      VEXA_LOG("the update key %s is not used: %s", key.file.c_str(), why.c_str());
      continue;
    }
    out.keys.push_back(std::move(key));
  }
  return out;
}

}  // namespace updt
