// Migrations of service files and the crontab, each on a sandboxed appliance.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <linux/capability.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <vlibc/section.h>

#include "confupgrade/credentials.h"
#include "confupgrade/service_files.h"
#include "tests/confupgrade/keep_kernel_clock.h"
#include "tests/confupgrade/migration_log.h"
#include "sandbox/sandbox.h"

namespace {

using Lines = std::vector<std::string>;
constexpr const char *kInfo = UPDT_INFO_CONF;

mode_t mode_of(const char *path) {
  struct stat st {};
  return ::stat(path, &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(UnlinkOldFiles, MissingFileIsSuccess) {
  struct Case {
    int (*migrate)();
    const char *path;
    const char *closing;
  } cases[] = {
      {UpdateUnlinkManUtil, "/usr/vexa/etc/manutil.conf", "UpdateUnlinkManUtil, err: 0"},
      {UpdateUnlinkOldPHPConf, "/usr/vexa/etc/php.ini", "UpdateUnlinkOldPHPConf, err: 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    for (bool present : {true, false}) {
      vtest::Sandbox sb;
      sb.mkdir("/usr/vexa/etc");
      if (present) sb.write(c.path, "x=1\n");
      sb.enter();
      EXPECT_EQ(c.migrate(), 0);
      EXPECT_FALSE(sb.exists(c.path));
      EXPECT_EQ(vtest::errors(sb), Lines{c.closing});
    }
  }
}

TEST(UnlinkOldFiles, OtherFailureIsReported) {
  vtest::Sandbox sb;
  sb.mkdir("/usr/vexa/etc/manutil.conf/keep");  // a directory cannot be unlinked
  sb.enter();
  EXPECT_EQ(UpdateUnlinkManUtil(), -1);
  EXPECT_EQ(vtest::errors(sb), (Lines{"Failed to update [/usr/vexa/etc/manutil.conf], errno=Is a directory",
                                      "UpdateUnlinkManUtil, err: -1"}));
}

TEST(CrondConf, VacuumAndHtmlCleanupLinesGo) {
  vtest::Sandbox sb;
  sb.write("/etc/crontab",
           "MAILTO=\"\"\n0\t5\t*\t*\t0\troot\t/usr/bin/vacuumdb -a\n# vacuumdb weekly\n"
           "30\t5\t*\t*\t*\troot\t/bin/rm -f /var/log/*.html\n10\t*\t*\t*\t*\troot\t/bin/true\n",
           0640);
  sb.enter();
  EXPECT_EQ(UpdateCrondConf(), 0);
  // The filter is plain text: the commented line goes too.
  EXPECT_EQ(sb.read("/etc/crontab"), "MAILTO=\"\"\n10\t*\t*\t*\t*\troot\t/bin/true\n");
  EXPECT_EQ(mode_of("/etc/crontab"), 0640u);
  EXPECT_EQ(vtest::errors(sb), Lines{"UpdateCrondConf"});
  // Nothing left in /etc but the crontab (no scratch file).
  EXPECT_EQ(sb.run({"/bin/sh", "-c", "ls /etc"}).out, "crontab\n");
}

// Puts the two capabilities by which root reads any file in or out of this
// process's effective set (the permitted set keeps them).
void set_dac_override(bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    const uint32_t bit = 1u << (cap % 32);
    if (on) {
      data[cap / 32].effective |= bit;
    } else {
      data[cap / 32].effective &= ~bit;
    }
  }
  ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
}

TEST(CrondConf, UnreadableCrontabIsKept) {
  // A crontab that grep cannot read: no read bit (the write bit the scratch
  // file copies stays), and the programs this process starts lose the
  // capabilities by which root reads it anyway.
  const std::string crontab =
      "0\t5\t*\t*\t0\troot\t/usr/bin/vacuumdb -a\n10\t*\t*\t*\t*\troot\t/bin/true\n";
  vtest::Sandbox sb;
  sb.write("/etc/crontab", crontab, 0200);
  sb.enter();
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    ASSERT_EQ(::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0), 0);
  }
  ASSERT_NE(sb.run({"/bin/sh", "-c", "cat /etc/crontab"}).status, 0) << "the crontab is readable";

  // The filter reads the crontab in this process: it runs without the same
  // two capabilities in effect, which come back for the checks below.
  set_dac_override(false);
  const int rc = UpdateCrondConf();
  set_dac_override(true);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(sb.read("/etc/crontab"), crontab);
  EXPECT_EQ(mode_of("/etc/crontab"), 0200u);
  EXPECT_EQ(vtest::errors(sb),
            (Lines{"Failed to remove vacuumdb from crontab.",
                   "Failed to remove \"rm -f /var/log/\\*.html\" from crontab.", "UpdateCrondConf"}));
  // No scratch file is left beside it.
  EXPECT_EQ(sb.run({"/bin/sh", "-c", "ls /etc"}).out, "crontab\n");
}

TEST(CrondConf, NoFixedScratchFileInTmp) {
  // A link planted at the old fixed scratch name is never followed.
  vtest::Sandbox sb;
  sb.write("/etc/crontab", "0\t5\t*\t*\t0\troot\t/usr/bin/vacuumdb -a\n");
  sb.write("/etc/precious", "keep\n");
  sb.symlink("/etc/precious", "/tmp/crontab_tmp");
  sb.enter();
  EXPECT_EQ(UpdateCrondConf(), 0);
  EXPECT_EQ(sb.read("/etc/precious"), "keep\n");
  EXPECT_EQ(sb.read("/etc/crontab"), "");
}

TEST(SslInterCert, MovesTheCertificate) {
  vtest::Sandbox sb;
  sb.write("/usr/vexa/apache/conf/server-ca.crt", "CERT\n");
  sb.enter();
  EXPECT_EQ(UpdateSSLInterCert(), 0);
  EXPECT_EQ(sb.read("/usr/vexa/etc/ssl/ssl.intercrt/server-ca.crt"), "CERT\n");
  EXPECT_FALSE(sb.exists("/usr/vexa/apache/conf/server-ca.crt"));
  // Second run: nothing to move.
  EXPECT_EQ(UpdateSSLInterCert(), 0);
  EXPECT_EQ(sb.read("/usr/vexa/etc/ssl/ssl.intercrt/server-ca.crt"), "CERT\n");
}

TEST(ApacheAltPort, OnlyAlternatePortSitesInherit) {
  vtest::Sandbox sb;
  const char *site = "<VirtualHost *:8080>\n\tRewriteEngine on\n</VirtualHost>\n";
  sb.write("/usr/vexa/etc/sites-available/photo.alt_port.conf", site);
  sb.write("/usr/vexa/etc/sites-available/photo.conf", site);
  sb.enter();
  EXPECT_EQ(UpdateApacheAltPortConf(), 0);
  EXPECT_EQ(sb.read("/usr/vexa/etc/sites-available/photo.alt_port.conf"),
            "<VirtualHost *:8080>\n\tRewriteEngine on\nRewriteOptions Inherit\n</VirtualHost>\n");
  EXPECT_EQ(sb.read("/usr/vexa/etc/sites-available/photo.conf"), site);
  // sites-enabled is missing: busybox find reports it, which is logged only.
  EXPECT_EQ(vtest::errors(sb), Lines{"Fail to UpdateApacheAltPortConf"});
}

TEST(PkgRcScripts, ScriptsOfInstalledPackagesGo) {
  vtest::Sandbox sb;
  sb.write("/usr/local/etc/rc.d/photo.sh", "#!/bin/sh\n");
  sb.write("/usr/local/etc/rc.d/legacy.sh", "#!/bin/sh\n");
  sb.write("/usr/local/etc/rc.d/notes.txt", "x\n");
  sb.mkdir("/var/packages/photo");
  sb.enter();
  EXPECT_EQ(UpdateRemovePkgRcScripts(), 0);
  EXPECT_FALSE(sb.exists("/usr/local/etc/rc.d/photo.sh"));
  EXPECT_TRUE(sb.exists("/usr/local/etc/rc.d/legacy.sh"));
  EXPECT_TRUE(sb.exists("/usr/local/etc/rc.d/notes.txt"));
  // No script at all: nothing to do.
  ASSERT_EQ(unlink("/usr/local/etc/rc.d/legacy.sh"), 0);
  EXPECT_EQ(UpdateRemovePkgRcScripts(), 0);
}

TEST(SnmpdConf, LocalCommunityLine) {
  struct Case {
    const char *info;
    const char *after;
  } cases[] = {
      {"runsnmpd=\"yes\"\n", "syslocation x\n\nrocommunity kelp localhost\n"},
      {"runsnmpd=\"no\"\n", "rocommunity kelp localhost\n"},
      {"", "rocommunity kelp localhost\n"},
      // The community is a setting; the line shows the default without it.
      {"runsnmpd=\"no\"\nsnmp_local_community=\"tide\"\n", "rocommunity tide localhost\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.info);
    vtest::Sandbox sb;
    sb.write(kInfo, c.info);
    sb.write(UPDT_SNMPD_CONF, "syslocation x\n");
    sb.enter();
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    EXPECT_EQ(sb.read(UPDT_SNMPD_CONF), c.after);
  }
}

TEST(SnmpdConf, UnopenableFileFails) {
  vtest::Sandbox sb;
  sb.mkdir(UPDT_SNMPD_CONF);
  sb.enter();
  EXPECT_EQ(UpdateSnmpdConf(), -1);
  EXPECT_EQ(vtest::errors(sb), Lines{"fail to open [/usr/vexa/etc/snmpd.conf]! errno=21/Is a directory"});
}

TEST(RecycleBin, SwitchBecomesTheSharesSetting) {
  constexpr const char *kShares = "[photo]\n\tpath=/volume1/photo\n[video]\n\trecycle_bin=no\n";
  struct Case {
    const char *value;
    const char *shares_after;
  } cases[] = {
      // (a rewritten section lists its entries in the hash's order)
      {"yes", "[photo]\n\trecycle_bin=yes\n\tpath=/volume1/photo\n[video]\n\trecycle_bin=yes\n[home]\n\trecycle_bin=yes\n"},
      {"no", kShares},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    vtest::Sandbox sb;
    sb.write(kInfo, std::string("a=\"1\"\ncifs_recycle_bin_enabled=\"") + c.value + "\"\n");
    sb.write("/usr/vexa/etc/share.conf", kShares);
    sb.enter();
    EXPECT_EQ(UpdateRecycleBinConf(), 0);
    EXPECT_EQ(sb.read(kInfo), "a=\"1\"\n");
    EXPECT_EQ(sb.read("/usr/vexa/etc/share.conf"), c.shares_after);
  }
}

TEST(RecycleBin, FailureKeepsTheSwitch) {
  vtest::Sandbox sb;
  sb.write(kInfo, "cifs_recycle_bin_enabled=\"yes\"\n");
  sb.mkdir("/usr/vexa/etc/share.conf");  // the share list cannot be read
  sb.enter();
  EXPECT_EQ(UpdateRecycleBinConf(), -1);
  EXPECT_EQ(sb.read(kInfo), "cifs_recycle_bin_enabled=\"yes\"\n");
  const auto log = vtest::errors(sb);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Upgrade recycle bin conf failed. [0x0900 ", 0), 0u) << log[0];
}

TEST(PostkioskConf, OldMailFilesAreCopied) {
  vtest::Sandbox sb;
  for (const char *f : {"aliases", "main.cf", "master.cf"}) {
    sb.write(std::string("/usr/vexa/postkiosk/etc/") + f, std::string(f) + "\n");
  }
  sb.enter();
  EXPECT_EQ(UpdateBackupPostkioskConf(), 0);
  for (const char *f : {"aliases", "main.cf", "master.cf"}) {
    EXPECT_EQ(sb.read(std::string("/usr/vexa/etc/packages/PostDepot/OldConf/") + f), std::string(f) + "\n");
  }
  // dovecot.conf is missing: cp fails with a status, which is not logged.
  EXPECT_FALSE(sb.exists("/usr/vexa/etc/packages/PostDepot/OldConf/dovecot.conf"));
  EXPECT_EQ(vtest::errors(sb), Lines{});
}

}  // namespace

// The migrations below go through the settings library (time zone, DDNS).
namespace {

TEST(ZoneInfo, ConfiguredZoneIsAppliedAgain) {
  vtest::Sandbox sb;
  sb.write(kInfo, "timezone=\"Amsterdam\"\n");
  sb.copy_in("/usr/share/zoneinfo/Europe/Amsterdam", "/usr/share/zoneinfo/Timezone/Amsterdam", 0644);
  sb.write("/usr/share/zoneinfo/Timezone/tzlist", "Amsterdam=CET-1CEST,M3.5.0,M10.5.0/3\n");
  sb.mkdir("/etc/sysconfig");
  sb.enter();
  vtest::keep_kernel_clock();
  EXPECT_EQ(UpdateZoneInfo(), 0);
  EXPECT_EQ(sb.read("/etc/TZ"), "CET-1CEST,M3.5.0,M10.5.0/3\n");
  EXPECT_EQ(sb.read("/etc/localtime"), sb.read("/usr/share/zoneinfo/Timezone/Amsterdam"));
  bool warned = false;
  for (const auto &l : sb.syslog()) warned |= l.priority == LOG_WARNING && l.text == "update zoneinfo: Amsterdam";
  EXPECT_TRUE(warned);
}

TEST(ZoneInfo, WithoutAZoneItFails) {
  vtest::Sandbox sb;
  sb.write(kInfo, "hostname=\"nas\"\n");
  sb.enter();
  vtest::keep_kernel_clock();
  EXPECT_EQ(UpdateZoneInfo(), -1);
  EXPECT_EQ(vtest::errors(sb), Lines{"get timezone failed"});
}

std::string ddns(const char *key) {
  char value[256] = {};
  return VLIBCFileGetSectionValue("/etc/ddns.conf", "Vexalith", key, value, sizeof value) == 0 ? value
                                                                                              : "(absent)";
}

TEST(DdnsConf, HeartbeatTurnedOnAndTheEntryWrittenAsTheStoreGivesIt) {
  // The entry is written back as the DDNS store reads it: the account
  // values kept, for a LAN entry the live address and the status of
  // "/tmp/ddns.status" (or "-"), for a manual one the stored address.
  struct Case {
    const char *what;
    const char *section;
    const char *status_file;  // nullptr: none
    const char *ip, *status;
  } cases[] = {
      // Written before the heartbeat existed: the reader alone would drop it.
      {"pre-heartbeat", "[Vexalith]\n\tservice=true\n\tprovider=Vexalith\n\thostname=nas.vexalith.net\n"
                        "\tusername=owner\n\tpasswd=secret\n\tnet=LAN\n\tip=192.168.1.10\n\tstatus=good\n",
       nullptr, "192.168.1.77", "-"},
      {"heartbeat off", "[Vexalith]\n\tservice=true\n\tprovider=Vexalith\n\thostname=nas.vexalith.net\n"
                        "\tusername=owner\n\tpasswd=secret\n\tnet=LAN\n\tip=192.168.1.10\n\tstatus=good\n"
                        "\tenable_heartbeat=no\n",
       "Vexalith=nochg\n", "192.168.1.77", "nochg"},
      {"manual address", "[Vexalith]\n\tservice=true\n\tprovider=Vexalith\n\thostname=nas.vexalith.net\n"
                         "\tusername=owner\n\tpasswd=secret\n\tnet=MANUAL\n\tip=203.0.113.7\n\tstatus=good\n",
       nullptr, "203.0.113.7", "-"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    vtest::Sandbox sb;
    sb.write("/etc/ddns.conf", std::string("[Other]\n\tservice=false\n") + c.section);
    sb.write("/tmp/ddns.info", "IP_LAN=192.168.1.77\n");
    if (c.status_file) sb.write("/tmp/ddns.status", c.status_file);
    // The last-update entry of the pre-heartbeat entry is not deleted with it.
    sb.write("/tmp/ddns.lastupdated", "Vexalith=2026-01-02 03:04\n");
    sb.enter();
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(UpdateDDNSConf(), 0);
      EXPECT_EQ(ddns("enable_heartbeat"), "yes");
      for (const char *key : {"service", "provider", "hostname", "username", "passwd"}) {
        const std::string line = std::string("\t") + key + "=";
        const std::string section = c.section;
        const auto at = section.find(line) + line.size();
        EXPECT_EQ(ddns(key), section.substr(at, section.find('\n', at) - at)) << key;
      }
      EXPECT_EQ(ddns("ip"), c.ip);
      EXPECT_EQ(ddns("status"), c.status);
    }
    const bool manual = std::string(c.section).find("MANUAL") != std::string::npos;
    EXPECT_EQ(ddns("net"), manual ? "MANUAL" : "LAN");
    EXPECT_EQ(sb.read("/etc/ddns.conf").rfind("[Other]\n\tservice=false\n", 0), 0u);
    EXPECT_EQ(sb.read("/tmp/ddns.lastupdated"), "Vexalith=2026-01-02 03:04\n");
    if (c.status_file) {
      EXPECT_EQ(sb.read("/tmp/ddns.status"), c.status_file);
    }
    EXPECT_EQ(vtest::errors(sb), (Lines{"UpdateDDNSConf for Vexalith Success", "UpdateDDNSConf for Vexalith Success"}));
  }
}

TEST(DdnsConf, NoEntryIsNothingToDo) {
  vtest::Sandbox sb;
  sb.write("/etc/ddns.conf", "[Other]\n\tservice=false\n");
  sb.enter();
  EXPECT_EQ(UpdateDDNSConf(), 0);
  EXPECT_EQ(sb.read("/etc/ddns.conf"), "[Other]\n\tservice=false\n");
  EXPECT_EQ(vtest::errors(sb), Lines{});
}

}  // namespace
