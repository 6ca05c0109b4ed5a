// Comparing values and the factory-setting questions (fixed paths: sandbox).
#include <gtest/gtest.h>

#include <syslog.h>

#include <string>

#include <vlibc/error.h>
#include <vlibc/keyvalue.h>

#include "tests/corelib/kv_child.h"
#include "sandbox/sandbox.h"

namespace {

// Factory settings path that the VLIBCConf* calls are expected to read; each test writes it
// through its own vtest::Sandbox.
constexpr const char *kFactory = "/etc.defaults/vexainfo.conf";

TEST(FileCheckKeyValue, ComparesIgnoringCase) {
  vtest::Sandbox sb;
  sb.write("/etc/x.conf", "a=\"Yes\"\nb=no\nc=\n" "long=" + std::string(600, 'y') + "\n" +
                              "fits=" + std::string(511, 'y') + "\n" + "over=" +
                              std::string(512, 'y') + "\n");
  // Upper-case copies of the "fits" and "over" values, so the length limit and case-insensitivity
  // are tested together: 511 characters plus the terminating zero fill 512 bytes and match, while
  // 512 characters do not fit and give 0.
  const std::string y511(511, 'Y'), y512(512, 'Y');
  sb.enter();
  const struct {
    const char *path;
    const char *key;
    const char *expected;
    // Returned only when the key is missing or has nothing after '='; an unreadable file, a null
    // argument or an oversized value gives 0 instead, as the cases show.
    int def;
    int result;
  } cases[] = {
      {"/etc/x.conf", "a", "yes", 7, 1},
      {"/etc/x.conf", "a", "YES", 7, 1},
      {"/etc/x.conf", "b", "yes", 7, 0},
      {"/etc/x.conf", "c", "yes", 7, 7},        // no value: absent
      {"/etc/x.conf", "missing", "yes", 7, 7},
      {"/etc/x.conf", "long", "yes", 1, 0},     // does not fit 512 bytes
      {"/etc/x.conf", "fits", y511.c_str(), 7, 1},  // 511 characters and the zero fit
      {"/etc/x.conf", "over", y512.c_str(), 7, 0},
      {"/etc/none.conf", "a", "yes", 1, 0},     // unreadable: 0, not the default
      {nullptr, "a", "yes", 1, 0},
      {"/etc/x.conf", nullptr, "yes", 1, 0},
      {"/etc/x.conf", "a", nullptr, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.path ? c.path : "(null)") << " " << (c.key ? c.key : "(null)"));
    EXPECT_EQ(VLIBCFileCheckKeyValue(c.path, c.key, c.expected, c.def), c.result);
  }
  // The two read failures are logged at debug priority with the error state.
  int logged = 0;
  // Only log lines that mention the underlying read are counted; each must be at debug priority
  // and start with the calling file's name (rfind at 0 is a prefix test).
  for (const auto &l : sb.syslog()) {
    if (l.text.find(" VLIBCFileGetKeyValue(") == std::string::npos) continue;
    ++logged;
    EXPECT_EQ(l.priority, LOG_DEBUG);
    EXPECT_EQ(l.text.rfind("file_check_key_value.cpp:", 0), 0u) << l.text;
  }
  // Exactly three such lines across all cases.
  EXPECT_EQ(logged, 3);
  const auto lines = sb.syslog();
  ASSERT_FALSE(lines.empty());
  // The last case (null expected value) must still log the read of key a, together with the error
  // state and the file that set it.
  const std::string &last = lines.back().text;
  EXPECT_NE(last.find(" VLIBCFileGetKeyValue(a) failed [0x0900 file_get_key_value.cpp:"),
            std::string::npos)
      << last;
}

TEST(ConfFactory, MaxDisks) {
  vtest::Sandbox sb;
  sb.write(kFactory, "supportraid=\"yes\"\nmaxdisks=\"4\"\n");
  sb.enter();
  EXPECT_EQ(VLIBCConfMaxDisksGet(), 4);
  // 63 zeros and an 8 make 64 characters, which with the terminator do not fit, so the answer is
  // 0; with 62 zeros the value fits and the leading zeros still parse to 8.
  sb.write(kFactory, "maxdisks=" + std::string(63, '0') + "8\n");  // 64 bytes do not fit
  EXPECT_EQ(VLIBCConfMaxDisksGet(), 0);
  sb.write(kFactory, "maxdisks=" + std::string(62, '0') + "8\n");
  EXPECT_EQ(VLIBCConfMaxDisksGet(), 8);
  sb.write(kFactory, "maxdisks=\n");
  EXPECT_EQ(VLIBCConfMaxDisksGet(), 0);
  const auto lines = sb.syslog();
  // Two error lines: one from the oversized value and one from the empty value; the successful
  // reads log nothing.
  ASSERT_EQ(lines.size(), 2u);
  for (const auto &l : lines) {
    EXPECT_EQ(l.priority, LOG_ERR);
    EXPECT_NE(l.text.find(" Failed to VLIBCFileGetKeyValue(/etc.defaults/vexainfo.conf,maxdisks)"),
              std::string::npos)
        << l.text;
    EXPECT_EQ(l.text.rfind("conf_max_disks_get.cpp:", 0), 0u);
  }
}

TEST(ConfFactory, DefaultIsYes) {
  vtest::Sandbox sb;
  sb.write(kFactory,
           "a=yes\nb=\"YES\"\nc= Yes \nd=yess\ne=yesyes\nf=no\ng=\nh=\"yes\"x\n");
  sb.enter();
  // A key counts as yes when its value, trimmed of blanks and one enclosing pair of quotes, equals
  // yes ignoring case; "yess", "yesyes" and "yes" followed by text after the closing quote do not.
  const struct {
    const char *key;
    int result;
  } cases[] = {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 0}, {"e", 0}, {"f", 0}, {"g", 0},
               {"h", 0}, {"missing", 0}, {nullptr, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key ? c.key : "(null)");
    EXPECT_EQ(VLIBCConfDefaultIsYes(c.key), c.result);
  }
}

TEST(ConfFactory, SupportRaidAnswersOncePerProcess) {
  vtest::Sandbox sb;
  sb.enter();
  const struct {
    const char *content;
    // Unlike VLIBCConfDefaultIsYes, "YESsir" counts as yes here while "ye" does not.
    int raid;
    int group;
  } cases[] = {
      {"supportraid=\"yes\"\nsupportraidgroup=\"no\"\n", 1, 0},
      {"supportraid=YESsir\nsupportraidgroup=\"Yes\"\n", 1, 1},
      {"supportraid=ye\n", 0, 0},
      {"supportraid=\n", 0, 0},
      {"", 0, 0},
      {nullptr, 0, 0},  // no factory file
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    if (c.content) {
      sb.write(kFactory, c.content);
    } else {
      (void)::unlink(kFactory);
    }
    // A fresh process per case: the answer is cached for the process.
    const int got = kvtest::in_child({}, [&] {
      // The child first reads both answers, then writes a file with the opposite answers and asks
      // again; any change returns 99.
      const int raid = VLIBCConfSupportRaid();
      const int group = VLIBCConfSupportRaidGroup();
      // Changing the file afterwards does not change the answers.
      sb.write(kFactory, c.raid ? "supportraid=no\n" : "supportraid=yes\nsupportraidgroup=yes\n");
      if (VLIBCConfSupportRaid() != raid || VLIBCConfSupportRaidGroup() != group) return 99;
      // Packs both answers into one exit status, e.g. raid 1 and group 0 give 10; in_child gives
      // -1 if the child died.
      return raid * 10 + group;
    });
    EXPECT_EQ(got, c.raid * 10 + c.group);
  }
}

}  // namespace
