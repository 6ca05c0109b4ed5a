// The SMS notification password migration, in a sandboxed root.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <vlibc/section.h>

#include "confupgrade/credentials.h"
#include "corelib/internal/vexa_crypt.h"
#include "sandbox/sandbox.h"

namespace {

std::string section_value(const char *section, const char *key) {
  char buf[256] = {};
  if (VLIBCFileGetSectionValue(UPDT_SMS_CONF, section, key, buf, sizeof buf) < 0) return "(absent)";
  return buf;
}

std::string log_text(vtest::Sandbox &sb) {
  std::string s;
  for (const auto &l : sb.syslog()) s += l.text + "\n";
  return s;
}

// The stored password deciphered: Base64 decoded, cut at the first zero
// byte (the first form ends with one), then the cipher (its own inverse)
// applied; "(undecodable)" when it is not Base64.
std::string decipher(const std::string &stored) {
  std::string bytes(stored.size() + 1, '\0');
  size_t cb = bytes.size();
  if (VEXAEncodingBase64Decode(stored.data(), stored.size(), bytes.data(), &cb) != 1) {
    return "(undecodable)";
  }
  cb = std::min(cb, bytes.find('\0'));
  std::string plain(cb, '\0');
  size_t cbPlain = plain.size();
  EXPECT_EQ(VEXABufCrypt(bytes.data(), cb, plain.data(), &cbPlain), 0);
  plain.resize(cbPlain);
  return plain;
}

TEST(ReEncryptSmsPasswd, RewritesThePasswordOfItsSection) {
  vtest::Sandbox sb;
  sb.write(UPDT_SMS_CONF,
           "[other]\n\tpasswd=\"KpxWabTaMnlRdxcA\"\n"
           "[vexasms]\n\tuser=\"sms-user\"\n\tpasswd=\"KpxWabTaMnlRdxcA\"\n\tprovider=\"p1\"\n");
  sb.enter();
  // "Secret#2205" in the first form: 11 enciphered bytes and the zero byte.
  ASSERT_EQ(decipher("KpxWabTaMnlRdxcA"), "Secret#2205");
  EXPECT_EQ(UpdateReEncryptSmsPasswd(), 0);
  // The second form: the enciphered bytes alone.
  const std::string second = section_value("vexasms", "passwd");
  EXPECT_EQ(decipher(second), "Secret#2205");
  EXPECT_EQ(second, "KpxWabTaMnlRdxc=");  // the first form's bytes without the zero
  EXPECT_EQ(section_value("vexasms", "user"), "sms-user");
  EXPECT_EQ(section_value("vexasms", "provider"), "p1");
  EXPECT_EQ(section_value("other", "passwd"), "KpxWabTaMnlRdxcA");
  // Again: already in its second form, the value stays.
  EXPECT_EQ(UpdateReEncryptSmsPasswd(), 0);
  EXPECT_EQ(section_value("vexasms", "passwd"), second);
  EXPECT_EQ(log_text(sb), "");
}

TEST(ReEncryptSmsPasswd, NothingToDoWithoutValue) {
  for (const char *content : {"", "[vexasms]\n\tuser=\"u\"\n", "[other]\n\tpasswd=\"QUJD\"\n"}) {
    SCOPED_TRACE(content);
    vtest::Sandbox sb;
    if (*content) sb.write(UPDT_SMS_CONF, content);
    sb.enter();
    EXPECT_EQ(UpdateReEncryptSmsPasswd(), 0);
    if (*content) {
      EXPECT_EQ(sb.read(UPDT_SMS_CONF), content);
    }
  }
}

TEST(ReEncryptSmsPasswd, UndecodableValueIsLeftUnchanged) {
  const std::string content = "[vexasms]\n\tpasswd=\"!!!\"\n";
  vtest::Sandbox sb;
  sb.write(UPDT_SMS_CONF, content);
  sb.enter();
  EXPECT_EQ(UpdateReEncryptSmsPasswd(), -1);
  EXPECT_EQ(sb.read(UPDT_SMS_CONF), content);
  EXPECT_NE(log_text(sb).find("VEXAEncodingBase64Decode failed"), std::string::npos);
}

}  // namespace
