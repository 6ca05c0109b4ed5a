/*
 * Tests a byte cipher that is its own inverse, the key setting file that can change it, text
 * encryption as cipher followed by base64, and the base64 encoder and decoder with their limits.
 * The random_bytes and decode helpers build inputs and read back decoded bytes together with the
 * decoder's complete flag. Tests that write the key file or read the system log first enter a
 * sandbox. Expected encrypted texts are fixed strings, so any change to the cipher or its default
 * setting shows up as a failure.
 */
#include <gtest/gtest.h>

#include <syslog.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <vlibc/crypt.h>
#include <vlibc/error.h>

#include "corelib/internal/cipher_key.h"
#include "corelib/internal/vexa_crypt.h"
#include "sandbox/sandbox.h"

namespace {

// The same seed gives the same bytes, so a failure repeats.
std::vector<unsigned char> random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> v(n);
  for (auto &b : v) b = static_cast<unsigned char>(gen());
  return v;
}

// The buffer holds one byte more than the text, which is more than any decoding of it needs. cb
// goes in as the capacity and comes back as the number of bytes written. The result (1 when all
// text was decoded, 0 when decoding stopped) goes to *complete.
std::string decode(const std::string &text, int *complete = nullptr) {
  std::vector<unsigned char> out(text.size() + 1);
  size_t cb = out.size();
  int r = VEXAEncodingBase64Decode(text.data(), text.size(), out.data(), &cb);
  if (complete) *complete = r;
  return std::string(reinterpret_cast<char *>(out.data()), cb);
}

TEST(Cipher, TablesArePermutationInverseAndPairing) {
  vexa::crypt::Tables t;
  ASSERT_TRUE(vexa::crypt::build_tables(vexa::crypt::default_key_setting(), t));
  // seen marks each value of p once, so a repeat fails. This shows p is a permutation and q its
  // inverse, and r pairs values so that applying it twice returns i.
  bool seen[256] = {};
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(seen[t.p[i]]);
    seen[t.p[i]] = true;
    EXPECT_EQ(t.q[t.p[i]], i);
    EXPECT_EQ(t.r[t.r[i]], i);
  }
}

TEST(Cipher, IsItsOwnInverseAcrossCounterWraps) {
  // 70000 bytes: the fast counter wraps 273 times and the slow one moves on.
  for (size_t n : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{257}, size_t{70000}}) {
    SCOPED_TRACE(n);
    auto in = random_bytes(n, static_cast<unsigned>(n));
    in.reserve(1);  // never a null pointer, even for no bytes
    // enc has 8 spare bytes filled with 0xAA, so the test can see the cipher zero every byte past
    // n. dec gets one spare byte.
    std::vector<unsigned char> enc(n + 8, 0xAA), dec(n + 1);
    size_t cb = enc.size();
    ASSERT_EQ(VEXABufCrypt(in.data(), n, enc.data(), &cb), 0);
    EXPECT_EQ(cb, n);
    for (size_t i = n; i < enc.size(); ++i) {
      EXPECT_EQ(enc[i], 0) << "tail not zeroed at " << i;
    }
    if (n >= 16) {
      // With 16 or more bytes the first 16 must change. Shorter inputs might keep their bytes by
      // chance.
      EXPECT_NE(std::memcmp(in.data(), enc.data(), 16), 0);
    }
    cb = dec.size();
    // A second pass under the same setting must restore the input.
    ASSERT_EQ(VEXABufCrypt(enc.data(), n, dec.data(), &cb), 0);
    dec.resize(n);
    EXPECT_EQ(dec, in);
    // In place gives the same bytes.
    ASSERT_EQ(VEXABufCrypt(enc.data(), n, enc.data(), &cb), 0);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), enc.begin()));
  }
}

TEST(Cipher, DefaultKeyIsStable) {
  // Stored values must stay readable: the default key setting never changes.
  char out[64];
  ASSERT_NE(VLIBCryptSzEncrypt("Secret#2205", out, sizeof out), nullptr);
  EXPECT_STREQ(out, "KpxWabTaMnlRdxc=");
}

TEST(CipherKeySetting, MissingFileTakesTheDefaultsAndKeepsTheErrorState) {
  vtest::Sandbox sb;
  sb.enter();
  // An error set beforehand must survive. A missing key file is not an error, and nothing is
  // logged.
  VLIBCErrSetEx(ERR_NOT_FOUND, "caller.cpp", 7);
  char out[64];
  ASSERT_NE(VLIBCryptSzEncrypt("Secret#2205", out, sizeof out), nullptr);
  EXPECT_STREQ(out, "KpxWabTaMnlRdxc=");
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  EXPECT_STREQ(VLIBCErrGetFile(), "caller.cpp");
  EXPECT_TRUE(sb.syslog().empty());
}

TEST(CipherKeySetting, EachKeyOfTheFileChangesTheCipher) {
  vtest::Sandbox sb;
  const std::string lines[] = {
      "cipher_text=\"Vx7.upd#k\"\ncipher_salt=\"vQ\"\n",  // the defaults spelled out
      "cipher_text=\"other.key\"\n",
      "cipher_salt=\"zz\"\n",
      "cipher_seed=\"1\"\n",
      "cipher_step_multiplier=\"1103515245\"\n",
      "cipher_step_modulus=\"4294967295\"\n",
  };
  sb.enter();
  std::vector<std::string> results;
  // The first file spells out the defaults and must give the default result. Each other file
  // changes one key, and all six results must differ from one another.
  for (const auto &content : lines) {
    sb.write(VLIBC_CIPHER_KEY_FILE, content, 0600);
    char out[64];
    // Clearing the error first shows that a valid file raises none.
    VLIBCErrSet(0);
    ASSERT_NE(VLIBCryptSzEncrypt("Secret#2205", out, sizeof out), nullptr) << content;
    EXPECT_EQ(VLIBCErrGet(), 0) << content;
    results.push_back(out);
  }
  EXPECT_EQ(results[0], "KpxWabTaMnlRdxc=");
  for (size_t i = 1; i < results.size(); ++i) {
    for (size_t j = 0; j < i; ++j) EXPECT_NE(results[i], results[j]) << lines[i];
  }
}

TEST(CipherKeySetting, MalformedValueFailsWithoutLoggingIt) {
  struct Case {
    const char *content;
    const char *key;
  } cases[] = {
      {"cipher_text=\"Q7#\"\n", "cipher_text"},
      {"cipher_salt=\"Q\"\n", "cipher_salt"},
      {"cipher_salt=\"Q!\"\n", "cipher_salt"},
      {"cipher_seed=\"-5\"\n", "cipher_seed"},
      {"cipher_step_multiplier=\"4294967296\"\n", "cipher_step_multiplier"},
      {"cipher_step_modulus=\"0\"\n", "cipher_step_modulus"},
      {"cipher_step_modulus=\"12x\"\n", "cipher_step_modulus"},
  };
  vtest::Sandbox sb;
  sb.enter();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.content);
    sb.write(VLIBC_CIPHER_KEY_FILE, c.content, 0600);
    // The log is cleared per case, so exactly one line belongs to each case.
    sb.clear_syslog();
    unsigned char buf[4];
    size_t cb = sizeof buf;
    EXPECT_EQ(VEXABufCrypt("abc", 3, buf, &cb), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_FORMAT);
    auto log = sb.syslog();
    ASSERT_EQ(log.size(), 1u);
    // The line must name the key and the file.
    EXPECT_NE(log[0].text.find(std::string("malformed cipher key setting ") + c.key + " in " +
                               VLIBC_CIPHER_KEY_FILE),
              std::string::npos)
        << log[0].text;
    // The value is the text between the first two quotes, for example "12x". It must not appear in
    // the log.
    const std::string value = std::strchr(c.content, '"') + 1;
    EXPECT_EQ(log[0].text.find(value.substr(0, value.find('"'))), std::string::npos) << log[0].text;
  }
}

TEST(Cipher, BadArguments) {
  unsigned char buf[8];
  size_t cb = sizeof buf;
  VLIBCErrSet(0);
  // Each null argument fails.
  EXPECT_EQ(VEXABufCrypt(nullptr, 1, buf, &cb), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VEXABufCrypt("a", 1, nullptr, &cb), -1);
  EXPECT_EQ(VEXABufCrypt("a", 1, buf, nullptr), -1);
  // An output capacity of 3 for 4 bytes fails and leaves cb as given.
  cb = 3;
  EXPECT_EQ(VEXABufCrypt("abcd", 4, buf, &cb), -1);
  EXPECT_EQ(cb, 3u);

  char out[4];
  // VEXAStrCrypt needs room for the zero, so a size of 4 takes at most 3 characters.
  EXPECT_EQ(VEXAStrCrypt("abc", out, sizeof out), 0);
  EXPECT_EQ(VEXAStrCrypt("abcd", out, sizeof out), -1);  // length must be below the size
  EXPECT_EQ(VEXAStrCrypt(nullptr, out, sizeof out), -1);
}

TEST(Cipher, StrCryptLogsShortOutput) {
  vtest::Sandbox sb;
  sb.enter();
  char out[4];
  EXPECT_EQ(VEXAStrCrypt("abcd", out, sizeof out), -1);
  auto lines = sb.syslog();
  ASSERT_EQ(lines.size(), 1u);
  // The line is logged at LOG_ERR and carries the function name and the message.
  EXPECT_NE(lines[0].text.find(" VEXAStrCrypt("), std::string::npos) << lines[0].text;
  EXPECT_NE(lines[0].text.find("): iLen is not enough!!"), std::string::npos) << lines[0].text;
  EXPECT_EQ(lines[0].priority, LOG_ERR);
}

TEST(CryptSzEncrypt, RoundTripsThroughBase64AndStrCrypt) {
  for (const char *text : {"", "a", "ab", "abc", "notification pass 123", "Secret#2205"}) {
    SCOPED_TRACE(text);
    const size_t n = std::strlen(text);
    // Room for 4*ceil(n/3) characters plus the zero. For "Secret#2205", n=11 gives 17.
    std::string out(4 * ((n + 2) / 3) + 1, 'x');
    ASSERT_EQ(VLIBCryptSzEncrypt(text, out.data(), out.size()), out.data());
    std::string b64(out.c_str());
    EXPECT_EQ(b64.size(), 4 * ((n + 2) / 3));
    int complete = 0;
    std::string enc = decode(b64, &complete);
    EXPECT_EQ(complete, 1);
    ASSERT_EQ(enc.size(), n);
    // VEXAStrCrypt reads a zero-terminated text, so encrypted bytes containing a zero cannot go
    // through it. Otherwise decrypting the decoded bytes returns the text, which shows the
    // encryption is the cipher followed by base64.
    if (enc.find('\0') != std::string::npos) continue;  // a zero byte ends the text
    char plain[64];
    ASSERT_EQ(VEXAStrCrypt(enc.c_str(), plain, sizeof plain), 0);
    EXPECT_STREQ(plain, text);
  }
}

TEST(CryptSzEncrypt, OutputSizeAndArguments) {
  char out[16];
  // "abcd": 4 bytes need 8 characters and the zero.
  VLIBCErrSet(0);
  // A size of 9 is exactly enough, and 8 leaves no room for the zero.
  EXPECT_NE(VLIBCryptSzEncrypt("abcd", out, 9), nullptr);
  EXPECT_EQ(VLIBCErrGet(), 0);
  EXPECT_EQ(VLIBCryptSzEncrypt("abcd", out, 8), nullptr);
  EXPECT_EQ(VLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(VLIBCryptSzEncrypt(nullptr, out, sizeof out), nullptr);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCryptSzEncrypt("a", nullptr, sizeof out), nullptr);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

TEST(Base64, EncodesAndDecodesStandardVectors) {
  struct Case {
    const char *plain, *encoded;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}};
  // Each vector must encode exactly and decode back completely. The last vector uses the two final
  // alphabet characters.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.plain);
    const char *enc = VEXAEncodingBase64Encode(c.plain, std::strlen(c.plain));
    ASSERT_NE(enc, nullptr);
    EXPECT_STREQ(enc, c.encoded);
    int complete = 0;
    EXPECT_EQ(decode(c.encoded, &complete), c.plain);
    EXPECT_EQ(complete, 1);
  }
}

TEST(Base64, RoundTripsRandomData) {
  for (size_t n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    auto data = random_bytes(n, 7 + static_cast<unsigned>(n));
    std::string text(4 * ((n + 2) / 3) + 1, '\0');
    // The internal encoder takes the length and encodes zero bytes too, unlike
    // VEXAEncodingBase64Encode. Its output is cut at the first zero.
    vexa::crypt::base64_encode(data.data(), n, text.data());
    text.resize(std::strlen(text.c_str()));
    int complete = 0;
    std::string back = decode(text, &complete);
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(back, std::string(data.begin(), data.end()));
  }
}

TEST(Base64, DecodeRejects) {
  struct Case {
    const char *text;
    const char *decoded;  // what was decoded before stopping
  } cases[] = {
      {"Zm9vY", "foo"},       // a stray last character
      {"Zm9v!mFy", "foo"},    // an invalid character
      {"Zg==Zg==", "f"},      // text after the padding
      {"Z===", ""},           // padding after one character
      {"Zg=", ""},            // padding cut short
      {"=Zg=", ""},
      {"Zm 9v", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // complete starts at 1, so a decoder that never writes it fails.
    int complete = 1;
    EXPECT_EQ(decode(c.text, &complete), c.decoded);
    EXPECT_EQ(complete, 0);
  }
  int complete = 0;
  // A final group of three characters without padding counts as complete.
  EXPECT_EQ(decode("Zm8", &complete), "fo");  // a final group without padding
  EXPECT_EQ(complete, 1);

  // A full output buffer stops the decoding.
  unsigned char out[2];
  size_t cb = sizeof out;
  // "Zm9v" decodes to 3 bytes but only 2 fit. The result is 0 and cb reports the 2 bytes written.
  EXPECT_EQ(VEXAEncodingBase64Decode("Zm9v", 4, out, &cb), 0);
  EXPECT_EQ(cb, 2u);
  cb = sizeof out;
  // A null text also gives 0.
  EXPECT_EQ(VEXAEncodingBase64Decode(nullptr, 4, out, &cb), 0);
}

TEST(Base64, DecodeStaysInsideItsBuffers) {
  // Random texts over the alphabet, padding and a few foreign characters,
  // decoded into buffers of every capacity up to the full length: the
  // decoder never reads or writes outside them (checked by the sanitizer).
  static constexpr char kChars[] = "ABCXYZabcxyz0189+/===!\n";
  std::mt19937 gen(42);
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 13, and characters come from kChars without its final zero.
    const size_t len = gen() % 14;
    std::vector<char> text(len);
    for (auto &c : text) c = kChars[gen() % (sizeof kChars - 1)];
    for (size_t cap = 0; cap <= len; ++cap) {
      // Exactly `cap` bytes on the heap; a zero capacity still needs a pointer.
      std::unique_ptr<unsigned char[]> out(new unsigned char[cap ? cap : 1]);
      size_t cb = cap;
      // An empty text still passes a non-null pointer.
      const int r = VEXAEncodingBase64Decode(len ? text.data() : "", len, out.get(), &cb);
      // cb must never exceed the capacity, and the result must be only 0 or 1.
      ASSERT_LE(cb, cap);
      ASSERT_TRUE(r == 0 || r == 1);
    }
  }
}

TEST(Base64, EncodeStopsAtAGroupStartingWithZero) {
  struct Case {
    std::string data;
    const char *encoded;
  } cases[] = {
      {std::string("ab\0", 3), "YWIA"},            // zero inside a group is encoded
      {std::string("abc\0", 4), "YWJj"},           // a group starting with zero ends it
      {std::string("abcd\0", 5), "YWJjZAA="},      // the terminating zero joins a short group
      {std::string("ab\0cd", 5), "YWIAY2Q="},
      {std::string("abc\0de", 6), "YWJj"},
      {std::string("\0abc", 4), ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.encoded);
    // Encoding stops at a group whose first byte is zero, while a zero later in a group is
    // encoded.
    const char *enc = VEXAEncodingBase64Encode(c.data.data(), c.data.size());
    ASSERT_NE(enc, nullptr);
    EXPECT_STREQ(enc, c.encoded);
  }
  // Null input gives null.
  EXPECT_EQ(VEXAEncodingBase64Encode(nullptr, 3), nullptr);
  // 2301 bytes need 3068 characters and fit; 2304 need 3072 and do not.
  std::string big(2304, 'x');
  EXPECT_NE(VEXAEncodingBase64Encode(big.data(), 2301), nullptr);
  // The error is cleared so that the one checked comes from the oversized call.
  VLIBCErrSet(0);
  EXPECT_EQ(VEXAEncodingBase64Encode(big.data(), 2304), nullptr);
  EXPECT_EQ(VLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
}

}  // namespace
