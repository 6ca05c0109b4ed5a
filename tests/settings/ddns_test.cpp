// DDNS configuration store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include <vexasettings/ddns.h>
#include <vlibc/error.h>

#include "sandbox/sandbox.h"
#include "tests/settings/settings_test_util.h"

namespace {

using settingstest::log_texts;

const char *const kProvider =
    "[Other]\n\tservice=true\n\thostname=o.example\n\tusername=o\n\tpasswd=o\n"
    "\tenable_heartbeat=no\n"
    "[DynDNS]\n\tservice=true\n\tprovider=dyndns\n\thostname=nas.example.org\n"
    "\tusername=alice\n\tpasswd=s3cr3t\n\tnet=PPPOE\n\tip=1.1.1.1\n\tenable_heartbeat=yes\n"
    "\tstatus=old\n";

// Returns the permission bits, including setuid, setgid and sticky, through the 07777 mask. If
// stat fails, the failure is reported with the path and the function returns 0.
mode_t mode_of(const char *path) {
  struct stat st{};
  EXPECT_EQ(::stat(path, &st), 0) << path;
  return st.st_mode & 07777;
}

// Builds a complete record with the given service and net; ip and lastupdated are left empty.
// Every literal must fit its field, because strcpy is used.
VEXA_DDNS_CONFIG record(const char *service, const char *net) {
  VEXA_DDNS_CONFIG c{};
  std::strcpy(c.service, service);
  std::strcpy(c.provider, "dyndns");
  std::strcpy(c.hostname, "nas.example.org");
  std::strcpy(c.username, "alice");
  std::strcpy(c.passwd, "s3cr3t");
  std::strcpy(c.net, net);
  std::strcpy(c.enable_heartbeat, "yes");
  std::strcpy(c.status, "ok");
  return c;
}

// Get returns 1 when the section is found. ip comes from /tmp/ddns.info under IP_ plus net, here
// IP_PPPOE, which overrides the stored 1.1.1.1. status and lastupdated come from lines keyed by
// the provider value "dyndns", not by the section name.
TEST(DDNSConfigGet, ReadsSectionAddressAndClientState) {
  vtest::Sandbox sb;
  sb.write("/etc/ddns.conf", kProvider);
  sb.write("/tmp/ddns.info", "IP_LAN=192.168.1.5\nIP_PPPOE=203.0.113.9\n");
  sb.write("/tmp/ddns.status", "dyndns=good 203.0.113.9\n");
  sb.write("/tmp/ddns.lastupdated", "dyndns=2026-12-15 08:00\n");
  sb.enter();
  VEXA_DDNS_CONFIG c{};
  ASSERT_EQ(VEXADDNSConfigGet("DynDNS", &c), 1);
  EXPECT_STREQ(c.service, "true");
  EXPECT_STREQ(c.provider, "dyndns");
  EXPECT_STREQ(c.hostname, "nas.example.org");
  EXPECT_STREQ(c.username, "alice");
  EXPECT_STREQ(c.passwd, "s3cr3t");
  EXPECT_STREQ(c.net, "PPPOE");
  EXPECT_STREQ(c.ip, "203.0.113.9");  // the live address, not the stored one
  EXPECT_STREQ(c.enable_heartbeat, "yes");
  EXPECT_STREQ(c.status, "good 203.0.113.9");
  EXPECT_STREQ(c.lastupdated, "2026-12-15 08:00");
  // A successful read writes nothing to the syslog.
  EXPECT_TRUE(sb.syslog().empty());
}

// An unknown section and an empty section both return 0 and leave every byte of the record
// unchanged. The error code is cleared first, so ERR_BAD_PARAMETER must come from the null-name
// call.
TEST(DDNSConfigGet, MissingProviderLeavesTheRecord) {
  vtest::Sandbox sb;
  sb.write("/etc/ddns.conf", kProvider + std::string("[Empty]\n"));
  sb.enter();
  VEXA_DDNS_CONFIG c = record("x", "y");
  const VEXA_DDNS_CONFIG before = c;
  EXPECT_EQ(VEXADDNSConfigGet("NoIP", &c), 0);
  EXPECT_EQ(VEXADDNSConfigGet("Empty", &c), 0);
  EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);
  VLIBCErrSet(0);
  EXPECT_EQ(VEXADDNSConfigGet(nullptr, &c), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VEXADDNSConfigGet("DynDNS", nullptr), -1);
}

// With no service key, service is "true" only when vexainfo.conf has ddns_update "yes" and
// ddns_select names this very section; an empty file gives "false". Without provider, net, status
// or lastupdated entries, the read fills in the section name, "LAN" and "-".
TEST(DDNSConfigGet, ServiceFromTheOldSingleProviderSettings) {
  const struct {
    const char *info;
    const char *service;
  } cases[] = {
      {"ddns_update=\"yes\"\nddns_select=\"Plain\"\n", "true"},
      {"ddns_update=\"no\"\nddns_select=\"Plain\"\n", "false"},
      {"ddns_update=\"yes\"\nddns_select=\"Other\"\n", "false"},
      {"", "false"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.info);
    vtest::Sandbox sb;
    sb.write("/etc/vexainfo.conf", t.info);
    sb.write("/etc/ddns.conf",
             "[Plain]\n\thostname=h\n\tusername=u\n\tpasswd=p\n\tenable_heartbeat=yes\n");
    sb.write("/tmp/ddns.info", "IP_LAN=192.168.1.5\n");
    sb.enter();
    VEXA_DDNS_CONFIG c{};
    ASSERT_EQ(VEXADDNSConfigGet("Plain", &c), 1);
    EXPECT_STREQ(c.service, t.service);
    EXPECT_STREQ(c.provider, "Plain");  // the section name
    EXPECT_STREQ(c.net, "LAN");
    EXPECT_STREQ(c.ip, "192.168.1.5");
    EXPECT_STREQ(c.status, "-");
    EXPECT_STREQ(c.lastupdated, "-");
  }
}

TEST(DDNSConfigGet, LanWithoutLiveAddressReadsAllZeros) {
  vtest::Sandbox sb;
  sb.write("/etc/ddns.conf",
           "[Plain]\n\tservice=false\n\thostname=h\n\tusername=u\n\tpasswd=p\n"
           "\tenable_heartbeat=yes\n");
  sb.enter();
  VEXA_DDNS_CONFIG c{};
  ASSERT_EQ(VEXADDNSConfigGet("Plain", &c), 1);
  EXPECT_STREQ(c.ip, "0.0.0.0");
  EXPECT_EQ(log_texts(sb), (std::vector<std::string>{
                               "VEXADDNSIpGet(ddns_ip_get.cpp:N): Get [IP_LAN] IP failed"}));
}

// Each required key is in turn left present but empty. The read then returns -1 and drops the
// section from ddns.conf and its lines from both client files, while the DynDNS entries stay.
TEST(DDNSConfigGet, IncompleteProviderIsRemovedEverywhere) {
  for (const char *key : {"hostname", "username", "passwd", "enable_heartbeat"}) {
    SCOPED_TRACE(key);
    vtest::Sandbox sb;
    std::string section = "[Broken]\n\tservice=true\n\thostname=h\n\tusername=bob\n"
                          "\tpasswd=hunter2\n\tnet=LAN\n\tenable_heartbeat=yes\n";
    // This clears the value after "key=" up to the newline, so "\thostname=h\n" becomes
    // "\thostname=\n". The search always finds the line, because the section holds all four keys.
    const std::string line = std::string("\t") + key + "=";
    const std::size_t at = section.find(line) + line.size();
    section.erase(at, section.find('\n', at) - at);  // present but empty
    sb.write("/etc/ddns.conf", kProvider + section);
    sb.write("/tmp/ddns.info", "IP_LAN=192.168.1.5\n");
    sb.write("/tmp/ddns.status", "Broken=bad auth\nDynDNS=good\n");
    sb.write("/tmp/ddns.lastupdated", "Broken=yesterday\nDynDNS=today\n");
    sb.enter();
    VEXA_DDNS_CONFIG c{};
    EXPECT_EQ(VEXADDNSConfigGet("Broken", &c), -1);
    // The result must equal kProvider exactly, so no trace of the Broken section may remain.
    EXPECT_EQ(sb.read("/etc/ddns.conf"), kProvider);
    EXPECT_EQ(sb.read("/tmp/ddns.status"), "DynDNS=good\n");
    EXPECT_EQ(sb.read("/tmp/ddns.lastupdated"), "DynDNS=today\n");
    const auto texts = log_texts(sb);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0],
              std::string("VEXADDNSConfigGet(ddns_config_get.cpp:N): Get Broken[") + key + "] = NULL");
  }
}

// Unlike an empty required key, net MANUAL without an ip returns -1 but leaves the file untouched.
TEST(DDNSConfigGet, ManualWithoutAddressIsAnErrorButKept) {
  vtest::Sandbox sb;
  const std::string conf = "[Man]\n\tservice=true\n\thostname=h\n\tusername=u\n\tpasswd=p\n"
                           "\tnet=MANUAL\n\tenable_heartbeat=yes\n";
  sb.write("/etc/ddns.conf", conf);
  sb.enter();
  VEXA_DDNS_CONFIG c{};
  EXPECT_EQ(VEXADDNSConfigGet("Man", &c), -1);
  EXPECT_EQ(sb.read("/etc/ddns.conf"), conf);
  EXPECT_EQ(log_texts(sb), (std::vector<std::string>{
                               "VEXADDNSConfigGet(ddns_config_get.cpp:N): Get Man[ip] = NULL"}));
}

// Each oversized value is cut to its field and still terminated: 7 characters for service, 15 for
// provider, 127 for hostname, 256 for username, 128 for passwd, 15 for net and ip, 7 for
// enable_heartbeat, 63 for status and 19 for lastupdated. The client-file lines are keyed by the
// 15-character cut provider, so the lookup uses the stored value as cut.
TEST(DDNSConfigGet, LongValuesAreCutAtTheirFields) {
  vtest::Sandbox sb;
  const std::string host(200, 'h'), user(300, 'u'), pass(200, 'p'), status(100, 's');
  const std::string stamp(25, 't');
  sb.write("/etc/ddns.conf", "[Long]\n\tservice=truetruetrue\n\tprovider=" + std::string(30, 'v') +
                                 "\n\thostname=" + host + "\n\tusername=" + user +
                                 "\n\tpasswd=" + pass + "\n\tnet=" + std::string(20, 'n') +
                                 "\n\tip=" + std::string(20, '9') +
                                 "\n\tenable_heartbeat=yesyesyes\n");
  const std::string provider(15, 'v');
  sb.write("/tmp/ddns.status", provider + "=" + status + "\n");
  sb.write("/tmp/ddns.lastupdated", provider + "=" + stamp + "\n");
  sb.enter();
  VEXA_DDNS_CONFIG c;
  // Filling the record with 'x' makes each std::string below depend on Get writing its own
  // terminator.
  std::memset(&c, 'x', sizeof c);
  ASSERT_EQ(VEXADDNSConfigGet("Long", &c), 1);
  EXPECT_EQ(std::string(c.service), "truetru");
  EXPECT_EQ(std::string(c.provider), provider);
  EXPECT_EQ(std::string(c.hostname), host.substr(0, 127));
  EXPECT_EQ(std::string(c.username), user.substr(0, 256));
  EXPECT_EQ(std::string(c.passwd), pass.substr(0, 128));
  EXPECT_EQ(std::string(c.net), std::string(15, 'n'));
  EXPECT_EQ(std::string(c.ip), std::string(15, '9'));
  EXPECT_EQ(std::string(c.enable_heartbeat), "yesyesy");
  EXPECT_EQ(std::string(c.status), status.substr(0, 63));
  EXPECT_EQ(std::string(c.lastupdated), stamp.substr(0, 19));
}

// Set rewrites the DynDNS section in place, between Other and Last. Keys come out in the hash's
// slot order, ip is taken live from IP_LAN rather than from the record's empty ip, and no
// lastupdated key is written.
TEST(DDNSConfigSet, ReplacesTheSectionOfAnExistingProvider) {
  vtest::Sandbox sb;
  sb.write("/etc/ddns.conf", kProvider + std::string("[Last]\n\tservice=false\n"));
  sb.write("/tmp/ddns.info", "IP_LAN=192.168.1.5\n");
  sb.enter();
  VEXA_DDNS_CONFIG c = record("true", "LAN");
  ASSERT_EQ(VEXADDNSConfigSet("DynDNS", &c), 0);
  // In the hash's slot order, the section where it was.
  EXPECT_EQ(sb.read("/etc/ddns.conf"),
            "[Other]\n\tservice=true\n\thostname=o.example\n\tusername=o\n\tpasswd=o\n"
            "\tenable_heartbeat=no\n"
            "[DynDNS]\n\thostname=nas.example.org\n\tpasswd=s3cr3t\n\tnet=LAN\n\tstatus=ok\n"
            "\tip=192.168.1.5\n\tservice=true\n\tusername=alice\n\tenable_heartbeat=yes\n"
            "\tprovider=dyndns\n"
            "[Last]\n\tservice=false\n");
}

// A net that holds an address is stored as net MANUAL with that address as ip, and the caller's
// record is rewritten to MANUAL too. Saving a record whose net is already MANUAL keeps its ip.
TEST(DDNSConfigSet, ManualAddressIsStoredAsManual) {
  vtest::Sandbox sb;
  sb.write("/etc/ddns.conf", "");
  sb.enter();
  VEXA_DDNS_CONFIG c = record("true", "203.0.113.7");
  ASSERT_EQ(VEXADDNSConfigSet("DynDNS", &c), 0);
  EXPECT_STREQ(c.net, "MANUAL");
  VEXA_DDNS_CONFIG back{};
  ASSERT_EQ(VEXADDNSConfigGet("DynDNS", &back), 1);
  EXPECT_STREQ(back.net, "MANUAL");
  EXPECT_STREQ(back.ip, "203.0.113.7");
  // Saving what was read keeps the address (the record says MANUAL now).
  ASSERT_EQ(VEXADDNSConfigSet("DynDNS", &back), 0);
  VEXA_DDNS_CONFIG again{};
  ASSERT_EQ(VEXADDNSConfigGet("DynDNS", &again), 1);
  EXPECT_STREQ(again.ip, "203.0.113.7");
}

// An empty service removes the whole section and still returns 0.
TEST(DDNSConfigSet, EmptyServiceDeletesTheSection) {
  vtest::Sandbox sb;
  sb.write("/etc/ddns.conf", kProvider);
  sb.enter();
  VEXA_DDNS_CONFIG c = record("", "LAN");
  ASSERT_EQ(VEXADDNSConfigSet("Other", &c), 0);
  EXPECT_EQ(sb.read("/etc/ddns.conf"), std::string(kProvider).substr(std::strlen(
                                           "[Other]\n\tservice=true\n\thostname=o.example\n"
                                           "\tusername=o\n\tpasswd=o\n\tenable_heartbeat=no\n")));
}

// With no ddns.conf, the first Set creates it with mode 0600 and content that starts with a blank
// line. The rfind(first, 0) check proves the second provider is appended after the unchanged first
// text, with PPPOE taking the IP_PPPOE address.
TEST(DDNSConfigSet, FirstProviderCreatesAPrivateFileAndLaterOnesAreAppended) {
  vtest::Sandbox sb;
  sb.write("/tmp/ddns.info", "IP_LAN=192.168.1.5\nIP_PPPOE=203.0.113.9\n");
  sb.enter();
  VEXA_DDNS_CONFIG c = record("true", "LAN");
  ASSERT_EQ(VEXADDNSConfigSet("DynDNS", &c), 0);
  EXPECT_EQ(mode_of("/etc/ddns.conf"), 0600u);
  const std::string first = sb.read("/etc/ddns.conf");
  VEXA_DDNS_CONFIG d = record("false", "PPPOE");
  ASSERT_EQ(VEXADDNSConfigSet("NoIP", &d), 0);
  const std::string both = sb.read("/etc/ddns.conf");
  ASSERT_EQ(both.rfind(first, 0), 0u);
  EXPECT_EQ(first,
            "\n[DynDNS]\n\thostname=nas.example.org\n\tpasswd=s3cr3t\n\tnet=LAN\n\tstatus=ok\n"
            "\tip=192.168.1.5\n\tservice=true\n\tusername=alice\n\tenable_heartbeat=yes\n"
            "\tprovider=dyndns\n");
  EXPECT_EQ(both.substr(first.size()),
            "[NoIP]\n\thostname=nas.example.org\n\tpasswd=s3cr3t\n\tnet=PPPOE\n\tstatus=ok\n"
            "\tip=203.0.113.9\n\tservice=false\n\tusername=alice\n\tenable_heartbeat=yes\n"
            "\tprovider=dyndns\n");
}

// A provider named "Temp.Provider" replaces all of /tmp/ddns.tmp, so Stray is gone, with mode
// 0600. ddns.conf is left byte-for-byte as it was, and Get reads the provider back from the
// temporary file.
TEST(DDNSConfigSet, TempProviderLivesAloneInItsOwnFile) {
  vtest::Sandbox sb;
  sb.write("/tmp/ddns.tmp", "[Temp.Provider]\n\tservice=true\n[Stray]\n\tservice=false\n");
  sb.write("/etc/ddns.conf", kProvider);
  sb.enter();
  VEXA_DDNS_CONFIG c = record("true", "198.51.100.4");
  ASSERT_EQ(VEXADDNSConfigSet("Temp.Provider", &c), 0);
  EXPECT_EQ(sb.read("/tmp/ddns.tmp"),
            "\n[Temp.Provider]\n\thostname=nas.example.org\n\tpasswd=s3cr3t\n\tnet=MANUAL\n"
            "\tstatus=ok\n\tip=198.51.100.4\n\tservice=true\n\tusername=alice\n"
            "\tenable_heartbeat=yes\n\tprovider=dyndns\n");
  EXPECT_EQ(mode_of("/tmp/ddns.tmp"), 0600u);
  EXPECT_EQ(sb.read("/etc/ddns.conf"), kProvider);
  VEXA_DDNS_CONFIG back{};
  ASSERT_EQ(VEXADDNSConfigGet("Temp.Provider", &back), 1);
  EXPECT_STREQ(back.ip, "198.51.100.4");
}

// A directory at the config path makes Set fail. The last log line is still the add-section
// failure, so the two null-argument calls add no log lines.
TEST(DDNSConfigSet, FailuresReportMinusOne) {
  vtest::Sandbox sb;
  sb.mkdir("/etc/ddns.conf");  // cannot be read or written as a file
  sb.enter();
  VEXA_DDNS_CONFIG c = record("true", "LAN");
  EXPECT_EQ(VEXADDNSConfigSet("DynDNS", &c), -1);
  EXPECT_EQ(VEXADDNSConfigSet(nullptr, &c), -1);
  EXPECT_EQ(VEXADDNSConfigSet("DynDNS", nullptr), -1);
  EXPECT_EQ(log_texts(sb).back(),
            "[VEXADDNSConfigSet (ddns_config_set.cpp:N)] Failed to add section for name DynDNS");
}

// Set, Get on both files and Del all fail here and produce at least three log lines, and none of
// them may contain the username or the password.
TEST(DDNSSecrets, AccountNameAndPasswordNeverReachTheLog) {
  vtest::Sandbox sb;
  sb.mkdir("/etc/ddns.conf");
  sb.write("/tmp/ddns.tmp", "[Temp.Provider]\n\tservice=true\n\thostname=h\n\tusername=alice\n"
                            "\tpasswd=s3cr3t\n\tnet=MANUAL\n");
  sb.enter();
  VEXA_DDNS_CONFIG c = record("true", "LAN");
  EXPECT_EQ(VEXADDNSConfigSet("DynDNS", &c), -1);
  VEXA_DDNS_CONFIG back{};
  EXPECT_EQ(VEXADDNSConfigGet("Temp.Provider", &back), -1);
  EXPECT_EQ(VEXADDNSConfigGet("DynDNS", &back), -1);
  EXPECT_EQ(VEXADDNSConfigDel("DynDNS"), -1);
  const auto texts = log_texts(sb);
  ASSERT_GE(texts.size(), 3u);
  for (const std::string &t : texts) {
    EXPECT_EQ(t.find("alice"), std::string::npos) << t;
    EXPECT_EQ(t.find("s3cr3t"), std::string::npos) << t;
  }
}

TEST(DDNSIpGet, FoundOrAllZerosCutToTheBuffer) {
  vtest::Sandbox sb;
  sb.write("/tmp/ddns.info", "IP_LAN=192.168.1.5\n");
  sb.enter();
  char buf[16];
  EXPECT_EQ(VEXADDNSIpGet("IP_LAN", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "192.168.1.5");
  EXPECT_EQ(VEXADDNSIpGet("IP_PPPOE", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "0.0.0.0");
  char small[4];
  EXPECT_EQ(VEXADDNSIpGet("IP_PPPOE", small, sizeof small), 0);
  EXPECT_STREQ(small, "0.0");
  EXPECT_EQ(VEXADDNSIpGet(nullptr, buf, sizeof buf), -1);
}

// Del returns 1 and removes the status line keyed by the section name, without creating a missing
// lastupdated file. A second call finds no section and returns 0.
TEST(DDNSConfigDel, RemovesSectionAndClientEntries) {
  vtest::Sandbox sb;
  sb.write("/etc/ddns.conf", kProvider);
  sb.write("/tmp/ddns.status", "Other=x\nDynDNS=good\n");
  sb.enter();
  EXPECT_EQ(VEXADDNSConfigDel("Other"), 1);
  EXPECT_EQ(sb.read("/tmp/ddns.status"), "DynDNS=good\n");
  EXPECT_FALSE(sb.exists("/tmp/ddns.lastupdated"));
  EXPECT_EQ(VEXADDNSConfigDel("Other"), 0);  // no section left
}

}  // namespace
