// The pieces of the update signature check (updater/signature.h): minisign
// keys and signatures, and the manifest compared with the update directory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace updt {

// A minisign public key: "Ed", key id (8 bytes), Ed25519 key (32 bytes).
struct PublicKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> key{};
  std::string file;  // where it was read from, for the log
};

// The key files of a key directory: every "*.pub", in name order. `files`
// counts them all, also those that could not be read (each logged): a
// damaged key file never turns the check off.
struct TrustedKeys {
  std::vector<PublicKey> keys;
  int files = 0;
};
TrustedKeys read_trusted_keys(const char *dir);

// A minisign signature file.
struct Signature {
  bool prehashed = false;  // "ED": over the BLAKE2b-512 of the file; "Ed": over the file
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 64> sig{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_sig{};
};

// Parsers of the two text formats; false with the reason in `why`.
bool parse_public_key(std::string_view text, PublicKey &out, std::string &why);
bool parse_signature(std::string_view text, Signature &out, std::string &why);

// The key id as minisign prints it (16 upper-case hex digits).
std::string key_id_text(const std::array<unsigned char, 8> &id);

// Checks the signature of `message` with `key` (same key id): the file
// signature, then the global signature over it and the trusted comment.
// Empty when both hold, else the reason.
std::string verify_signature(const Signature &s, const PublicKey &key, std::string_view message);

// Compares the update directory (open as `dirfd`) with the manifest text:
// every regular file is listed with its SHA-256, every listed file exists,
// nothing else but directories is there. The manifest, its signature and the
// updater's own entries at the top ("b@ckup", its run journal) are left out.
// Empty when all holds, else the reason naming the file.
std::string check_manifest(int dirfd, std::string_view manifest);

// SHA-256 of what is left to read on `fd`, read in large chunks. False on a
// read error.
bool sha256_fd(int fd, std::array<unsigned char, 32> &out);

// Reads a small regular file relative to `dirfd` without following a link,
// at most `max` bytes. False (with the reason) when it is missing, not a
// regular file, larger or unreadable; `missing` tells a missing one apart.
bool read_small_file(int dirfd, const char *name, size_t max, std::string &out, std::string &why,
                     bool *missing = nullptr);

}  // namespace updt
