// Version records and the rules deciding whether an update may be applied.
#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

#include <string>

#include "sandbox/sandbox.h"
#include "updater/report.h"
#include "updater/result.h"
#include "updater/version.h"
#include "tests/updater/updater_fixture.h"

namespace {

using vtest::logged_exact;
using updtest::Version;

// Builds a bare version record for the upgrade rules, packing version the way the readers do:
// major * 100 + minor % 100. For example, record(4, 1, 2300) gives 401 and record(3, 99, 100)
// gives 399. The phase defaults to 0, and the unique and size fields stay zeroed.
UPDT_VERSION record(int major, int minor, int build, int phase = 0) {
  UPDT_VERSION v{};
  v.majorVersion = major;
  v.minorVersion = minor;
  v.buildPhase = phase;
  v.buildNumber = build;
  v.version = major * 100 + minor % 100;
  return v;
}

// Reading below another root: the installed files are written under /tmpRoot and read back with
// that root. The version packs major and minor as 4 * 100 + 105 % 100 = 405, while minorVersion
// keeps the full 105.
TEST(SystemVersion, ReadsBelowARoot) {
  vtest::Sandbox sb;
  Version v;
  v.unique = std::string(40, 'u');  // cut to 32 characters
  v.minor = "105";
  updtest::write_installed(sb, v, "/tmpRoot");
  sb.enter();
  UPDT_VERSION r{};
  int code = 0;
  ASSERT_EQ(UPDTReadSystemVersion("/tmpRoot", &r, &code), 0);
  EXPECT_EQ(std::string(r.unique), std::string(32, 'u'));
  EXPECT_EQ(r.majorVersion, 4);
  EXPECT_EQ(r.minorVersion, 105);
  EXPECT_EQ(r.version, 405);
  EXPECT_EQ(r.buildPhase, 1);
  EXPECT_EQ(r.buildNumber, 2198);
  EXPECT_EQ(code, 0);
  // A null root is refused with -1 and a "bad parameters" line in syslog; the code is not checked
  // for this call.
  EXPECT_EQ(UPDTReadSystemVersion(nullptr, &r, &code), -1);
  EXPECT_TRUE(logged_exact(sb, "bad parameters"));
}

TEST(SystemVersion, Refusals) {
  struct Case {
    const char *name;
    std::string info;     // vexainfo.conf
    std::string version;  // VERSION
    int code;
    std::string log;
  };
  const std::string info = "unique=\"vexa_armada\"\n";
  // The last two cases have every key present and are still refused: a build number of "x" and a
  // version of 0.99. The log echoes the raw build, major and minor.
  const Case cases[] = {
      {"no unique", "supportraid=no\n", "", 8,
       "fail to read company in ///etc.defaults/vexainfo.conf"},
      {"no major", info, "minorversion=0\nbuildphase=1\nbuildnumber=5\n", 6,
       "fail to read major version in ///etc.defaults/VERSION"},
      {"no minor", info, "majorversion=4\nbuildphase=1\nbuildnumber=5\n", 6,
       "fail to read minor version in ///etc.defaults/VERSION"},
      {"no phase", info, "majorversion=4\nminorversion=0\nbuildnumber=5\n", 6,
       "fail to read buildphase in ///etc.defaults/VERSION"},
      {"no build", info, "majorversion=4\nminorversion=0\nbuildphase=1\n", 6,
       "fail to read buildnumber in ///etc.defaults/VERSION"},
      {"build 0", info, "majorversion=4\nminorversion=0\nbuildphase=1\nbuildnumber=x\n", 6,
       "bad buildnumber or version of system in [/]: x, 4, 0"},
      {"version 99", info, "majorversion=0\nminorversion=99\nbuildphase=1\nbuildnumber=7\n", 6,
       "bad buildnumber or version of system in [/]: 7, 0, 99"},
  };
  vtest::Sandbox sb;
  sb.enter();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The captured syslog is emptied per case, so logged_exact sees only the lines of this case's
    // read.
    sb.clear_syslog();
    sb.write("/etc.defaults/vexainfo.conf", c.info);
    sb.write("/etc.defaults/VERSION", c.version);
    UPDT_VERSION r{};
    int code = 0;
    EXPECT_EQ(UPDTReadSystemVersion("/", &r, &code), -1);
    EXPECT_EQ(code, c.code);
    // On failure, all captured log texts are printed to show what was logged instead.
    EXPECT_TRUE(logged_exact(sb, c.log)) << ::testing::PrintToString(updtest::log_texts(sb));
  }
}

// The sizes must survive as 64-bit values; 5000000000 does not fit in 32 bits. A minor of -1 packs
// as 5 * 100 + (-1 % 100) = 500 - 1 = 499, because the C++ remainder keeps the sign.
TEST(PatchVersion, ReadsTheUpdate) {
  vtest::Sandbox sb;
  Version v;
  v.extractKB = 5000000000LL;  // beyond 32 bits
  v.packageKB = 12;
  v.indexdbKB = 3;
  v.major = "5";
  v.minor = "-1";
  updtest::write_update_version(sb, v);
  sb.enter();
  UPDT_VERSION r{};
  int code = 0;
  ASSERT_EQ(UPDTReadPatchVersion("/volume1/upd@te", &r, &code), 0);
  EXPECT_STREQ(r.unique, "vexa_armada");
  EXPECT_EQ(r.extractSize, 5000000000LL);
  EXPECT_EQ(r.packageExtractSize, 12);
  EXPECT_EQ(r.indexdbExtractSize, 3);
  EXPECT_EQ(r.version, 499);
}

TEST(PatchVersion, Refusals) {
  struct Case {
    const char *name;
    std::string content;
    mode_t mode;
    int code;
    std::string log;  // empty: nothing logged
  };
  Version ok;
  std::string full = updtest::version_lines(ok, true);
  // Returns the full update VERSION with one key removed: it erases from the first "key=" match
  // through the end of that line, newline included.
  auto without = [&](const std::string &key) {
    std::string s = full;
    auto at = s.find(key + "=");
    s.erase(at, s.find('\n', at) - at + 1);
    return s;
  };
  // An empty or unreadable file gives code 7 with the file's path in the log. A missing unique
  // gives code 9 and logs nothing. Every other missing key, and major 0, gives 7 with its own
  // message.
  const Case cases[] = {
      {"empty", "", 0644, 7, "the file [/volume1/upd@te/VERSION]"},
      {"not owner-readable", full, 0044, 7, "the file [/volume1/upd@te/VERSION]"},
      {"no unique", without("unique"), 0644, 9, ""},
      {"no major", without("majorversion"), 0644, 7, "Fail to read new major version"},
      {"no minor", without("minorversion"), 0644, 7, "Fail to read new minor version"},
      {"no phase", without("buildphase"), 0644, 7, "Fail to read new build phase"},
      {"no build", without("buildnumber"), 0644, 7, "Fail to read new build number"},
      {"no extract size", without("extractsize"), 0644, 7, "Fail to get patch size"},
      {"no package size", without("packageextractsize"), 0644, 7, "Fail to get package size"},
      {"no indexdb size", without("indexdbextractsize"), 0644, 7, "Fail to get indexdb size"},
      {"major 0", "unique=a\nmajorversion=0\nminorversion=0\nbuildphase=0\nbuildnumber=9\n"
                  "extractsize=1\npackageextractsize=1\nindexdbextractsize=1\n",
       0644, 7, "bad buildnumber or version of patch in [/volume1/upd@te/VERSION]: 9, 0, 0"},
  };
  vtest::Sandbox sb;
  sb.enter();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sb.clear_syslog();
    // The mode matters here: 0044 leaves the owner without read permission. The chmod that follows
    // sets the case's mode on the file itself.
    sb.write("/volume1/upd@te/VERSION", c.content, c.mode);
    ::chmod("/volume1/upd@te/VERSION", c.mode);
    UPDT_VERSION r{};
    int code = 0;
    EXPECT_EQ(UPDTReadPatchVersion("/volume1/upd@te", &r, &code), -1);
    EXPECT_EQ(code, c.code);
    // An empty expected log means the whole syslog must be empty, not just free of one line.
    if (c.log.empty()) {
      EXPECT_TRUE(sb.syslog().empty());
    } else {
      EXPECT_TRUE(logged_exact(sb, c.log));
    }
  }
  // Only a regular file at that very name is the update's VERSION: a link
  // (even to a good VERSION elsewhere), a FIFO or a directory is not.
  sb.write("/var/lib/VERSION", full);
  for (const char *make : {"ln -s /var/lib/VERSION /volume1/upd@te/VERSION",
                           "ln -s /etc.defaults/VERSION /volume1/upd@te/VERSION",
                           "mkfifo /volume1/upd@te/VERSION", "mkdir /volume1/upd@te/VERSION"}) {
    SCOPED_TRACE(make);
    // Any earlier entry at the name is removed first, so each variant starts from nothing; the
    // shell command must succeed.
    ASSERT_EQ(std::system(("rm -rf /volume1/upd@te/VERSION && " + std::string(make)).c_str()), 0);
    sb.clear_syslog();
    UPDT_VERSION r{};
    int code = 0;
    EXPECT_EQ(UPDTReadPatchVersion("/volume1/upd@te", &r, &code), -1);
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(logged_exact(sb, "the file [/volume1/upd@te/VERSION]"));
  }
}

// Flags: network marks the installer environment and equalAllowed admits the same build. An older
// build is refused (10) even when equal builds are allowed. An installed 2.0 is pointed to 2.2,
// while 2.1 and 3.99 are pointed to 4.0, but only outside the installer. A major of 1 on either
// side gives 13.
TEST(Upgradable, Rules) {
  struct Case {
    const char *name;
    UPDT_VERSION org, upd;
    int network, equalAllowed;
    int code;             // 0: accepted
    const char *message;  // extra message, or nullptr for none
  };
  const Case cases[] = {
      {"same build refused", record(4, 0, 2198), record(4, 0, 2198), 0, 0, 10, nullptr},
      {"same build allowed", record(4, 0, 2198), record(4, 0, 2198), 1, 1, 0, nullptr},
      {"older build, equal allowed", record(4, 0, 2198), record(4, 0, 2197), 1, 1, 10, nullptr},
      {"newer build", record(4, 0, 2198), record(4, 1, 2300), 0, 0, 0, nullptr},
      {"2.0", record(2, 0, 100), record(4, 1, 2300), 0, 0, 20, "Please upgrade to NWX 2.2 first."},
      {"2.1", record(2, 1, 100), record(4, 1, 2300), 0, 0, 20, "Please upgrade to NWX 4.0 first."},
      {"3.99", record(3, 99, 100), record(4, 1, 2300), 0, 0, 20, "Please upgrade to NWX 4.0 first."},
      {"2.0 in the installer", record(2, 0, 100), record(4, 1, 2300), 1, 0, 0, nullptr},
      {"installed major 1", record(1, 0, 5), record(4, 1, 2300), 0, 0, 13, nullptr},
      {"update major 1", record(4, 0, 2198), record(1, 0, 2300), 0, 0, 13, nullptr},
  };
  vtest::Sandbox sb;
  sb.enter();
  // Both output files are removed before each case, so the existence checks below reflect only
  // this call.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(UPDT_MESSAGE_FILE);
    ::unlink(UPDT_LOG_FILE);
    int code = 0;
    // Any nonzero code must come with a return of -1, and code 0 with 0.
    EXPECT_EQ(UPDTCheckUpgradable(&c.org, &c.upd, c.network, c.equalAllowed, &code),
              c.code ? -1 : 0);
    EXPECT_EQ(code, c.code);
    if (c.message) {
      EXPECT_EQ(sb.read(UPDT_MESSAGE_FILE), std::string("extramsg=\"") + c.message + "\"\n");
    } else {
      EXPECT_FALSE(sb.exists(UPDT_MESSAGE_FILE));
    }
    // The upgrade log is written exactly when the update is accepted; a message file appears only
    // for the cases that carry a message.
    EXPECT_EQ(sb.exists(UPDT_LOG_FILE), c.code == 0);
  }
}

TEST(Upgradable, AcceptedUpdateIsLogged) {
  vtest::Sandbox sb;
  sb.enter();
  // The phases 1 and 2 appear third in the logged dotted versions, giving 4.0.1.2198 and
  // 4.1.2.2300.
  UPDT_VERSION org = record(4, 0, 2198, 1), upd = record(4, 1, 2300, 2);
  int code = 0;
  ASSERT_EQ(UPDTCheckUpgradable(&org, &upd, 0, 0, &code), 0);
  std::string log = sb.read(UPDT_LOG_FILE);
  EXPECT_NE(log.find("\tUpgrade from version 4.0.1.2198 to version 4.1.2.2300\n"), std::string::npos)
      << log;
  EXPECT_TRUE(logged_exact(sb, "orgBuildNumber = 2198, newBuildNumber=2300"));
}

}  // namespace
