// The SMS notification password migration, in a sandboxed root.
#include <gtest/gtest.h>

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

TEST(ReEncryptSmsPasswd, RewritesThePasswordOfItsSection) {
  // "Secret#2205" in the first form: 11 enciphered bytes and the zero byte.
  vtest::Sandbox sb;
  sb.write(UPDT_SMS_CONF,
           "[other]\n\tpasswd=\"KpxWabTaMnlRdxcA\"\n"
           "[vexasms]\n\tuser=\"sms-user\"\n\tpasswd=\"KpxWabTaMnlRdxcA\"\n\tprovider=\"p1\"\n");
  sb.enter();
  EXPECT_EQ(UpdateReEncryptSmsPasswd(), 0);
  EXPECT_EQ(section_value("vexasms", "passwd"), "KpxWabTaMnlRdxc=");
  EXPECT_EQ(section_value("vexasms", "user"), "sms-user");
  EXPECT_EQ(section_value("vexasms", "provider"), "p1");
  EXPECT_EQ(section_value("other", "passwd"), "KpxWabTaMnlRdxcA");
  // Again: already in its second form, the value stays.
  EXPECT_EQ(UpdateReEncryptSmsPasswd(), 0);
  EXPECT_EQ(section_value("vexasms", "passwd"), "KpxWabTaMnlRdxc=");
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
