// Migrations of credentials files, run in-process in a sandboxed root.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstring>
#include <string>
#include <vector>

#include "confupgrade/credentials.h"
#include "corelib/internal/vexa_crypt.h"
#include "sandbox/sandbox.h"

namespace {

// Lists the names in a directory without "." and "..", in readdir order; a directory that cannot
// be opened gives an empty list, so a missing directory and an empty one compare alike.
std::vector<std::string> dir_entries(const char *path) {
  std::vector<std::string> out;
  if (DIR *d = opendir(path)) {
    while (dirent *e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
    }
    closedir(d);
  }
  return out;
}

// Joins every captured syslog line, each followed by a line feed, so an empty result means the
// call logged nothing.
std::string all_log(vtest::Sandbox &sb) {
  std::string s;
  for (const auto &l : sb.syslog()) s += l.text + "\n";
  return s;
}

// The buffer holds one byte more than the text. cb goes in as the buffer's size and comes back as
// the decoded length, so resizing to it keeps any zero bytes inside the decoded data.
std::string b64decode(const std::string &text) {
  std::string out(text.size() + 1, '\0');
  size_t cb = out.size();
  EXPECT_EQ(VEXAEncodingBase64Decode(text.data(), text.size(), out.data(), &cb), 1) << text;
  out.resize(cb);
  return out;
}

// Only plain.size() bytes are kept, so the result is as long as the password, and zero bytes
// inside the enciphered output stay part of the string.
std::string encipher(const std::string &plain) {
  std::string out(plain.size() + 1, '\0');
  EXPECT_EQ(VEXAStrCrypt(plain.c_str(), out.data(), out.size()), 0);
  out.resize(plain.size());
  return out;
}

// The value of key in a key="value" file ("" when absent).
std::string kv(const std::string &content, const std::string &key) {
  // The head includes the equals sign and the opening quote, so asking for "eventpass" does not
  // match an "eventpasscrypted" line.
  const std::string head = key + "=\"";
  // Finds the last line that starts with the head; one past the line feed is where that line
  // begins.
  size_t pos = content.rfind("\n" + head);
  // A head at the very start of the content wins over any later line. Otherwise pos moves past the
  // line feed. For example, in a="1", a line feed, then key="v", the line feed is at 5, so pos is
  // 6.
  pos = content.rfind(head, 0) == 0 ? 0 : (pos == std::string::npos ? pos : pos + 1);
  if (pos == std::string::npos) return "";
  size_t start = pos + head.size();
  // Takes the text up to the next quote: in the example above, start is 11 and the quote is at 12,
  // which gives "v". Without a closing quote, find gives npos and substr takes the rest of the
  // content.
  return content.substr(start, content.find('"', start) - start);
}

// Accounts with an id from 0 to 1023 are dropped, also when indented or ending in CR LF, and so is
// an empty id. Negative, non-numeric or unterminated ids, comments, blank lines and lines without
// a colon are kept as they were.
TEST(SmbPasswd, DropsAccountsBelowUid1024) {
  struct Line {
    std::string text;
    bool kept;
  } lines[] = {
      {"admin:1024:XXXX:HASH1:[U          ]:LCT-00000000:\n", true},
      {"user:1025:XXXX:HASH2:[U          ]:LCT-00000000:\n", true},
      {"root:0:XXXX:HASH3:[U          ]:LCT-00000000:\n", false},
      {"bin:2:XXXX:HASH4:[U          ]:LCT-00000000:\n", false},
      {"edge:1023:XXXX:HASH5:\n", false},
      {"empty::XXXX:HASH6:\n", false},
      {"minus:-1:XXXX:HASH7:\n", true},
      {"letters:12ab:XXXX:HASH8:\n", true},
      {"noend:12\n", true},  // the id must end at a second ":"
      {"# comment:0:line\n", true},
      {"\n", true},
      {"\r\n", true},
      {"no colon here\n", true},
      {"   \tindented:5:XXXX:HASH9:\n", false},
      {"  \tindented:2000:XXXX:HASH10:\n", true},
      {"  # indented comment:0:\n", true},
      {"crlf:3:XXXX:HASH11:\r\n", false},
      {"crlf:3000:XXXX:HASH12:\r\n", true},
      {"last:7777:XXXX:HASH13:", true},  // no final line feed
  };
  // Both strings come from the same rows, so the expected file keeps the input's order and bytes.
  std::string in, expected;
  for (const auto &l : lines) {
    in += l.text;
    if (l.kept) expected += l.text;
  }
  vtest::Sandbox sb;
  sb.write(UPDT_SMB_PASSWD, in, 0600);
  // After enter, the absolute paths used below resolve inside the sandbox's root.
  sb.enter();
  EXPECT_EQ(UpdateSmbPasswd(), 0);
  EXPECT_EQ(sb.read(UPDT_SMB_PASSWD), expected);
  struct stat st;
  ASSERT_EQ(stat(UPDT_SMB_PASSWD, &st), 0);
  // Masking with 07777 drops the file-type bits and leaves the permission, setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Only smbpasswd is left in the directory: no temporary file remains beside it.
  EXPECT_EQ(dir_entries("/usr/vexa/etc/private"), std::vector<std::string>{"smbpasswd"});
  EXPECT_EQ(all_log(sb), "");
}

TEST(SmbPasswd, RewrittenFileIsOwnerOnlyWhateverTheOldMode) {
  // The file of password hashes ends with the temporary file's mode 0600,
  // also when the old one was readable by everyone.
  for (const mode_t old_mode : {0644u, 0600u, 0640u}) {
    vtest::Sandbox sb;
    sb.write(UPDT_SMB_PASSWD, "root:0:XXXX:HASH:\nadmin:1024:XXXX:HASH:\n", old_mode);
    sb.enter();
    EXPECT_EQ(UpdateSmbPasswd(), 0);
    struct stat st;
    ASSERT_EQ(stat(UPDT_SMB_PASSWD, &st), 0);
    // std::oct prints the failing old mode in octal.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << old_mode;
    EXPECT_EQ(sb.read(UPDT_SMB_PASSWD), "admin:1024:XXXX:HASH:\n");
  }
}

TEST(SmbPasswd, MissingFileFailsAndLeavesNothing) {
  vtest::Sandbox sb;
  sb.mkdir("/usr/vexa/etc/private", 0700);
  sb.enter();
  // Without a file the call fails and creates nothing in the directory.
  EXPECT_EQ(UpdateSmbPasswd(), -1);
  EXPECT_TRUE(dir_entries("/usr/vexa/etc/private").empty());
}

TEST(SmbPasswd, UnreadableFileIsNotReplaced) {
  // A directory in place of the file opens but cannot be read.
  vtest::Sandbox sb;
  sb.mkdir(UPDT_SMB_PASSWD, 0700);
  sb.enter();
  EXPECT_EQ(UpdateSmbPasswd(), -1);
  struct stat st;
  ASSERT_EQ(stat(UPDT_SMB_PASSWD, &st), 0);
  // The directory is still in place: a failed read does not replace the path with a new file.
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(dir_entries("/usr/vexa/etc/private"), std::vector<std::string>{"smbpasswd"});
}

// Only the first line is an account named exactly root at the start of a line. The indented root,
// a hash holding "root", rootkit, and a last line without a line feed must all come through
// untouched.
const char kShadow[] =
    "root:$6$salt$roothash:19000:0:99999:7:::\n"
    "daemon:*:19000:0:99999:7:::\n"
    "   root:notroot:1:2:3\n"
    "user:$6$x$root:hash:root:19000:0:99999:7:::\r\n"
    "rootkit:$1$abc:19000::::::\n"
    "tail:!:19000::::::";

TEST(ShadowRootPasswd, BlanksOnlyRootsPasswordField) {
  vtest::Sandbox sb;
  sb.write(UPDT_SHADOW, kShadow, 0640);
  sb.enter();
  EXPECT_EQ(UpdateShadowRootPasswd(), 0);
  std::string expected = kShadow;
  // The whole password field becomes "*"; every other field and line stays byte for byte.
  expected.replace(0, std::strlen("root:$6$salt$roothash"), "root:*");
  EXPECT_EQ(sb.read(UPDT_SHADOW), expected);
  EXPECT_EQ(dir_entries("/etc"), std::vector<std::string>{"shadow"});  // nothing left beside it
  struct stat st;
  ASSERT_EQ(stat(UPDT_SHADOW, &st), 0);
  // Unlike smbpasswd, the rewritten shadow keeps its old mode 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(all_log(sb), "");
}

// root2 is not root, so nothing is rewritten.
TEST(ShadowRootPasswd, FileWithoutRootIsUnchanged) {
  const std::string content = "daemon:*:19000:0:99999:7:::\nroot2:x:1:::\n";
  vtest::Sandbox sb;
  sb.write(UPDT_SHADOW, content, 0640);
  sb.enter();
  EXPECT_EQ(UpdateShadowRootPasswd(), 0);
  EXPECT_EQ(sb.read(UPDT_SHADOW), content);
  EXPECT_EQ(dir_entries("/etc"), std::vector<std::string>{"shadow"});
}

TEST(ShadowRootPasswd, FailedRewriteLeavesTheFile) {
  vtest::Sandbox sb;
  sb.write(UPDT_SHADOW, kShadow, 0640);
  sb.enter();
  // The directory refuses the new file: the old one stays, whole.
  ASSERT_EQ(::mount("/etc", "/etc", nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::mount(nullptr, "/etc", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  // A failed rewrite still returns 0; the failure shows only in the log.
  EXPECT_EQ(UpdateShadowRootPasswd(), 0);
  EXPECT_EQ(sb.read(UPDT_SHADOW), kShadow);
  EXPECT_EQ(dir_entries("/etc"), std::vector<std::string>{"shadow"});
  const std::string log = all_log(sb);
  EXPECT_NE(log.find("Failed to replace root's password [0x0900 "), std::string::npos) << log;
  // The log names the failure but never holds the old hash.
  EXPECT_EQ(log.find("roothash"), std::string::npos) << log;
}

TEST(ShadowRootPasswd, MissingFileIsLogged) {
  vtest::Sandbox sb;
  sb.enter();
  // A missing shadow also returns 0; the only trace is the logged backup failure.
  EXPECT_EQ(UpdateShadowRootPasswd(), 0);
  EXPECT_TRUE(dir_entries("/etc").empty());
  EXPECT_NE(all_log(sb).find("Failed to backup /etc/shadow [0x0900 "), std::string::npos);
}

// Passwords whose enciphered bytes hold no zero byte, of enciphered length
// a multiple of three and not.
constexpr const char *kPass3 = "abc";
constexpr const char *kPass11 = "Secret#2205";

TEST(EventPassCrypted, ReplacesThePlainPassword) {
  for (const char *pass : {kPass3, kPass11}) {
    SCOPED_TRACE(pass);
    vtest::Sandbox sb;
    sb.write(UPDT_INFO_CONF, std::string("hostname=\"nas\"\neventpass=\"") + pass +
                                 "\"\neventmail=\"a@b.c\"\n");
    sb.enter();
    EXPECT_EQ(UpdateEventPassCrypted(), 0);
    const std::string conf = sb.read(UPDT_INFO_CONF);
    // "eventpasscrypted=" does not contain "eventpass=", so this checks that only the plain key is
    // gone.
    EXPECT_EQ(conf.find("eventpass="), std::string::npos) << conf;
    // The untouched hostname line stays first.
    EXPECT_EQ(conf.rfind("hostname=\"nas\"\n", 0), 0u) << conf;
    EXPECT_NE(conf.find("eventmail=\"a@b.c\"\n"), std::string::npos) << conf;
    // The terminating zero byte is encoded unless the length is a multiple of three.
    std::string expected = encipher(pass);
    // With kPass3 the length 3 adds nothing; with kPass11 the length 11 gives a remainder of 2, so
    // a zero byte is added, making 12 bytes.
    if (expected.size() % 3) expected.push_back('\0');
    EXPECT_EQ(b64decode(kv(conf, "eventpasscrypted")), expected);
    // The plain password never reaches the log.
    EXPECT_EQ(all_log(sb).find(pass), std::string::npos);
  }
}

TEST(EventPassCrypted, NothingToDoWithoutPassword) {
  vtest::Sandbox sb;
  sb.write(UPDT_INFO_CONF, "hostname=\"nas\"\n");
  sb.enter();
  EXPECT_EQ(UpdateEventPassCrypted(), 0);
  // With no eventpass key of either form, both migrations return 0 and leave the file byte for
  // byte.
  EXPECT_EQ(UpdateReEncryptEventPass(), 0);
  EXPECT_EQ(sb.read(UPDT_INFO_CONF), "hostname=\"nas\"\n");
}

TEST(EventPassCrypted, PasswordThatWouldBeCutIsLeftAlone) {
  // "password" enciphers to bytes holding a zero: stored in the first form it
  // would come back as its first three characters.
  ASSERT_NE(encipher("password").find('\0'), std::string::npos);
  vtest::Sandbox sb;
  sb.write(UPDT_INFO_CONF, "eventpass=\"password\"\n");
  sb.enter();
  // The call reports failure and the plain value stays in place.
  EXPECT_EQ(UpdateEventPassCrypted(), -1);
  EXPECT_EQ(sb.read(UPDT_INFO_CONF), "eventpass=\"password\"\n");
  const std::string log = all_log(sb);
  EXPECT_NE(log.find("eventpass left unchanged"), std::string::npos) << log;
  // The log must not hold the quoted value.
  EXPECT_EQ(log.find("password\""), std::string::npos) << log;
}

TEST(ReEncryptEventPass, RewritesTheFirstFormAndKeepsTheSecond) {
  for (const char *pass : {kPass3, kPass11}) {
    SCOPED_TRACE(pass);
    vtest::Sandbox sb;
    sb.write(UPDT_INFO_CONF, std::string("eventpass=\"") + pass + "\"\n");
    sb.enter();
    ASSERT_EQ(UpdateEventPassCrypted(), 0);
    EXPECT_EQ(UpdateReEncryptEventPass(), 0);
    const std::string second = kv(sb.read(UPDT_INFO_CONF), "eventpasscrypted");
    // In the second form, the decoded value is the enciphered password alone, without the trailing
    // zero byte of the first form.
    EXPECT_EQ(b64decode(second), encipher(pass));
    // Running again (the dispatcher keeps no record) changes nothing.
    EXPECT_EQ(UpdateReEncryptEventPass(), 0);
    // The second run leaves exactly one line: the key and the value the first run wrote.
    EXPECT_EQ(sb.read(UPDT_INFO_CONF), "eventpasscrypted=\"" + second + "\"\n");
    EXPECT_EQ(all_log(sb), "");
  }
}

TEST(ReEncryptEventPass, BadValuesAreLeftUnchanged) {
  struct Case {
    std::string value;
    const char *message;
  } cases[] = {
      {"not base64!", "VEXAEncodingBase64Decode failed"},
      {"QUJDRA=", "VEXAEncodingBase64Decode failed"},
      // Decodes to "AB", a zero byte, "CD": the password would be cut at the zero.
      {"QUIAQ0Q=", "stored password holds a zero byte, left unchanged"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    vtest::Sandbox sb;
    const std::string content = "eventpasscrypted=\"" + c.value + "\"\n";
    sb.write(UPDT_INFO_CONF, content);
    sb.enter();
    // Each bad value makes the call fail and leaves the file as it was, while the log names the
    // reason.
    EXPECT_EQ(UpdateReEncryptEventPass(), -1);
    EXPECT_EQ(sb.read(UPDT_INFO_CONF), content);
    EXPECT_NE(all_log(sb).find(c.message), std::string::npos) << all_log(sb);
  }
}

}  // namespace
