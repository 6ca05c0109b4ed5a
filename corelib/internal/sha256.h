// SHA-256 (FIPS 180-4) of byte streams and files: the run journal records
// the digest of every saved copy of the boot media.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vexa {

class Sha256 {
 public:
  Sha256();
  void update(const void *data, std::size_t len);
  // The digest; the object is spent afterwards.
  std::array<std::uint8_t, 32> finish();
  // The digest as 64 lower-case hex digits.
  std::string hex();

 private:
  void block(const std::uint8_t *p);
  std::uint32_t h_[8];
  std::uint8_t buf_[64];
  std::size_t used_ = 0;
  std::uint64_t total_ = 0;
};

// Hex digest of the file's content (read with read(2)), "" when it cannot be read.
std::string sha256_file(const char *path);

}  // namespace vexa
