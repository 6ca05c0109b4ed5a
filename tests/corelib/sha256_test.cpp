// SHA-256 against the published test vectors, fed whole and byte by byte
// (the block boundary and the padding that spills into a second block).
#include <gtest/gtest.h>

#include <string>

#include "corelib/internal/sha256.h"

namespace {

struct Vector {
  std::string input;
  const char *digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, PublishedVectors) {
  for (const Vector &v : kVectors) {
    SCOPED_TRACE(v.input.substr(0, 20));
    vexa::Sha256 whole;
    whole.update(v.input.data(), v.input.size());
    EXPECT_EQ(whole.hex(), v.digest);
    if (v.input.size() > 1000) continue;
    vexa::Sha256 bytes;
    for (char c : v.input) bytes.update(&c, 1);
    EXPECT_EQ(bytes.hex(), v.digest);
  }
}

}  // namespace
