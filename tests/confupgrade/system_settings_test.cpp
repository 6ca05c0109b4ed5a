// Migrations of system and network settings, each on a sandboxed appliance.
#include <gtest/gtest.h>


#include <string>
#include <vector>


#include <vlibc/lock.h>

#include <unistd.h>

#include "confupgrade/config_upgrade.h"
#include "confupgrade/credentials.h"
#include "confupgrade/system_settings.h"
#include "tests/confupgrade/migration_log.h"
#include "sandbox/lock_holder.h"
#include "sandbox/sandbox.h"
#include "tests/confupgrade/keep_kernel_clock.h"

namespace {

using Lines = std::vector<std::string>;
// The expected log lines below name this file as /etc/vexainfo.conf; the defaults file kDefaults
// appears in them as /etc.defaults/vexainfo.conf.
constexpr const char *kInfo = UPDT_INFO_CONF;
constexpr const char *kDefaults = UPDT_INFO_DEFAULTS;

// A rename moves the key to the end of the file under its new name, as "run_ntpd" after "b" shows.
// UpdateNtpdToNtpClient also writes run_ntp_server="no" whether or not there was anything to
// rename. A missing source key is logged but still returns 0.
TEST(NtpSwitches, RenamedInTurnAndTheServerTurnedOff) {
  struct Case {
    const char *info;
    int (*migrate)();
    int result;
    const char *after;
    // The exact lines vtest::errors must return, in order; an empty list means nothing may be
    // logged.
    Lines log;
  } cases[] = {
      {"a=\"1\"\nrun_ntpdate=\"yes\"\n", UpdateNtpToNtpd, 0, "a=\"1\"\nrun_ntpd=\"yes\"\n",
       {"updater: UpdateNtpToNtpd, err=0"}},
      {"a=\"1\"\n", UpdateNtpToNtpd, 0, "a=\"1\"\n",
       {"Failed to get run_ntpdate in /etc/vexainfo.conf.[0x2000 file_get_key_value.cpp:N]",
        "updater: UpdateNtpToNtpd, err=0"}},
      {"run_ntpd=\"no\"\nb=\"2\"\n", UpdateNtpdToNtpClient, 0,
       "b=\"2\"\nrun_ntp_client=\"no\"\nrun_ntp_server=\"no\"\n", {}},
      // Nothing to rename: the time server is still turned off.
      {"b=\"2\"\nrun_ntp_server=\"yes\"\n", UpdateNtpdToNtpClient, 0, "b=\"2\"\nrun_ntp_server=\"no\"\n",
       {"Failed to get run_ntpd in /etc/vexainfo.conf. [0x2000 file_get_key_value.cpp:N]"}},
  };
  // Each case builds a fresh sandbox, so no file state carries over from one case to the next.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.info);
    vtest::Sandbox sb;
    sb.write(kInfo, c.info);
    sb.enter();
    EXPECT_EQ(c.migrate(), c.result);
    EXPECT_EQ(sb.read(kInfo), c.after);
    EXPECT_EQ(vtest::errors(sb), c.log);
  }
}

// The order matters: UpdateNtpdToNtpClient reads run_ntpd, which exists only after UpdateNtpToNtpd
// has renamed run_ntpdate. So "yes" ends as run_ntp_client, and run_ntp_server is added as "no".
TEST(NtpSwitches, OldSystemGoesThroughBothRenames) {
  vtest::Sandbox sb;
  sb.write(kInfo, "run_ntpdate=\"yes\"\n");
  sb.enter();
  EXPECT_EQ(UpdateNtpToNtpd(), 0);
  EXPECT_EQ(UpdateNtpdToNtpClient(), 0);
  EXPECT_EQ(sb.read(kInfo), "run_ntp_client=\"yes\"\nrun_ntp_server=\"no\"\n");
}

// Without a file, all three lines are written. With a file, only the active old-form restrict
// lines are replaced in place. The "#" commented copy and the existing "disable monitor" line stay
// where they were, and the latter is not added twice.
TEST(NtpRestrict, WritesTheThreeRestrictions) {
  struct Case {
    // A null pointer means the time daemon's file is not created before the migration runs.
    const char *before;  // nullptr: no file
    const char *after;
  } cases[] = {
      {nullptr,
       "disable monitor\nrestrict default kod nomodify notrap nopeer noquery\n"
       "restrict -6 default kod nomodify notrap nopeer noquery\n"},
      {"server 10.0.0.1\n#restrict default noquery notrust nomodify\n"
       "restrict default noquery notrust nomodify\nrestrict -6 default noquery notrust nomodify\n"
       "disable monitor\n",
       "server 10.0.0.1\n#restrict default noquery notrust nomodify\n"
       "restrict default kod nomodify notrap nopeer noquery\n"
       "restrict -6 default kod nomodify notrap nopeer noquery\ndisable monitor\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.before ? c.before : "(no file)");
    vtest::Sandbox sb;
    if (c.before) sb.write(UPDT_NTP_CONF, c.before);
    sb.enter();
    EXPECT_EQ(UpdateNtpRestrict(), 0);
    EXPECT_EQ(sb.read(UPDT_NTP_CONF), c.after);
    EXPECT_EQ(vtest::errors(sb), Lines{});
  }
}

// Two direct calls give five lines: the first call replaces the old form, and the second appends
// both restrict lines again because nothing is left to replace. Going through UPDTConfigUpgrade
// twice instead leaves exactly kOnce.
TEST(NtpRestrict, TheRowAppendsAgainButARerunOfTheUpgradeDoesNot) {
  constexpr const char *kOnce =
      "disable monitor\nrestrict default kod nomodify notrap nopeer noquery\n"
      "restrict -6 default kod nomodify notrap nopeer noquery\n";
  vtest::Sandbox sb;
  // The previous-version file that UPDTConfigUpgrade receives as its first argument below.
  sb.write("/etc/VERSION.previous", "buildnumber=\"3247\"\n");
  sb.mkdir("/usr/vexa/etc");
  sb.enter();
  vtest::keep_kernel_clock();
  // The migration itself appends its new lines at every call: their old
  // form is gone.
  EXPECT_EQ(UpdateNtpRestrict(), 0);
  EXPECT_EQ(UpdateNtpRestrict(), 0);
  EXPECT_EQ(sb.read(UPDT_NTP_CONF), std::string(kOnce) +
                                        "restrict default kod nomodify notrap nopeer noquery\n"
                                        "restrict -6 default kod nomodify notrap nopeer noquery\n");
  // The start-up run of one upgrade runs it once: a rerun finds it done.
  ASSERT_EQ(unlink(UPDT_NTP_CONF), 0);
  // The file is deleted first, so the first run recreates it. The second run must leave it
  // untouched. The return value is ignored because only the file's content is checked.
  for (int run = 0; run < 2; ++run) {
    (void)UPDTConfigUpgrade("/etc/VERSION.previous", "before_service_start", 1);
    EXPECT_EQ(sb.read(UPDT_NTP_CONF), kOnce) << "run " << run;
  }
}

// The "max protocol" line is removed from both the defaults and the live smb file, with or without
// spaces around "=". A section left with no entries keeps its header.
TEST(SmbMaxProtocol, RemovedFromBothFiles) {
  struct Case {
    const char *defaults;  // nullptr: no file
    const char *conf;
    int result;
    const char *defaults_after;
    const char *conf_after;
  } cases[] = {
      {"[global]\n\tmax protocol=SMB2\n\tworkgroup=W\n", "[global]\n\tsecurity=user\n[homes]\n\tx=1\n", 0,
       "[global]\n\tworkgroup=W\n", "[global]\n\tsecurity=user\n[homes]\n\tx=1\n"},
      {"[global]\n\ta=1\n", "# kept\n[global]\n\tmax protocol = NT1\n\ta=2\n", 0, "[global]\n\ta=1\n",
       "# kept\n[global]\n\ta=2\n"},
      // A missing file fails; the other one is still processed.
      {nullptr, "[global]\n\tmax protocol=SMB2\n", -1, nullptr, "[global]\n"},
  };
  // In the third case the defaults file is missing, so the result is -1, yet the live file is
  // still stripped.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.conf);
    vtest::Sandbox sb;
    if (c.defaults) sb.write(UPDT_SMB_CONF_DEFAULT, c.defaults);
    sb.write(UPDT_SMB_CONF, c.conf);
    sb.enter();
    EXPECT_EQ(MigrateRemoveSmbMaxProtocol(), c.result);
    // There is no file to read when the case expects the defaults to be missing.
    if (c.defaults_after) {
      EXPECT_EQ(sb.read(UPDT_SMB_CONF_DEFAULT), c.defaults_after);
    }
    EXPECT_EQ(sb.read(UPDT_SMB_CONF), c.conf_after);
  }
}

// Only a regular file at /.WEBINST_OK or /.GRINST_OK keeps configured="yes". With no marker, or
// with a directory at the marker path, the flag is rewritten to "no".
TEST(ConfigureFlag, SetToNoUnlessAnInstallationMarkerExists) {
  struct Case {
    const char *marker;
    bool as_dir;
    const char *after;
  } cases[] = {
      {nullptr, false, "configured=\"no\"\n"},
      {"/.WEBINST_OK", false, "configured=\"yes\"\n"},
      {"/.GRINST_OK", false, "configured=\"yes\"\n"},
      {"/.GRINST_OK", true, "configured=\"no\"\n"},  // a directory is no marker
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.marker ? c.marker : "(none)");
    vtest::Sandbox sb;
    sb.write(kInfo, "configured=\"yes\"\n");
    if (c.marker && c.as_dir) sb.mkdir(c.marker);
    if (c.marker && !c.as_dir) sb.write(c.marker, "");
    sb.enter();
    EXPECT_EQ(MigrateSetConfigureToNo(), 0);
    EXPECT_EQ(sb.read(kInfo), c.after);
    // The text "configured=\"yes\"\n" contains no "no", so this is true exactly in the cases that
    // rewrite the flag, and only those cases log the success line.
    const bool written = std::string(c.after).find("no") != std::string::npos;
    EXPECT_EQ(vtest::errors(sb),
              written ? Lines{"[MigrateSetConfigureToNo] Success to set 'configured' of /etc/vexainfo.conf to no"}
                      : Lines{});
  }
}

// The value is copied even when it is empty. If the defaults lack the key, the result is -1, two
// lines are logged, and the live maxlanport="1" is kept.
TEST(MaxLanPort, CopiedFromTheDefaults) {
  struct Case {
    const char *defaults;
    int result;
    const char *after;
    Lines log;
  } cases[] = {
      {"maxlanport=\"2\"\n", 0, "maxlanport=\"2\"\nx=\"1\"\n", {"[MigrateCheckInfoMaxLanPort] Success !"}},
      {"maxlanport=\"\"\n", 0, "maxlanport=\"\"\nx=\"1\"\n", {"[MigrateCheckInfoMaxLanPort] Success !"}},
      {"model=\"VX\"\n", -1, "maxlanport=\"1\"\nx=\"1\"\n",
       {"[MigrateCheckInfoMaxLanPort] failed to get maxlanport from /etc.defaults/vexainfo.conf "
        "errno=[0x2000 file_get_key_value.cpp:N]",
        "[MigrateCheckInfoMaxLanPort] Failed !"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.defaults);
    vtest::Sandbox sb;
    sb.write(kDefaults, c.defaults);
    sb.write(kInfo, "maxlanport=\"1\"\nx=\"1\"\n");
    sb.enter();
    EXPECT_EQ(MigrateCheckInfoMaxLanPort(), c.result);
    EXPECT_EQ(sb.read(kInfo), c.after);
    EXPECT_EQ(vtest::errors(sb), c.log);
  }
}

// Domain settings are removed only when the defaults say supportdomain="no" and the smb file uses
// security=domain. In that case security becomes user and the workgroup becomes WorkGroup, "server
// string" moves to the top, and both info keys become "no". Every case returns 0, and the skip log
// reports both flags as 0 or 1.
TEST(DomainConf, LeftOnlyOnModelsWithoutDomainSupport) {
  constexpr const char *kDomainSmb = "[global]\n\tsecurity=domain\n\tworkgroup=CORP\n\tserver string=nas\n";
  struct Case {
    const char *defaults;
    const char *smb;
    const char *smb_after;
    const char *info_after;
    Lines log;
  } cases[] = {
      {"supportdomain=\"yes\"\n", kDomainSmb, kDomainSmb, "domainjoined=\"yes\"\nenableduserhome=\"yes\"\n",
       {"[MigrateCheckDomainConf] Skip removing domain config (is_support: 1, is_enabled: 1)"}},
      {"supportdomain=\"no\"\n", "[global]\n\tsecurity=user\n\tworkgroup=HOME\n",
       "[global]\n\tsecurity=user\n\tworkgroup=HOME\n", "domainjoined=\"yes\"\nenableduserhome=\"yes\"\n",
       {"[MigrateCheckDomainConf] Skip removing domain config (is_support: 0, is_enabled: 0)"}},
      {"supportdomain=\"no\"\n", kDomainSmb, "[global]\n\tserver string=nas\n\tsecurity=user\n\tworkgroup=WorkGroup\n",
       "domainjoined=\"no\"\nenableduserhome=\"no\"\n",
       {"[MigrateCheckDomainConf] Success to removing config of domain"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.defaults) + c.smb);
    vtest::Sandbox sb;
    sb.write(kDefaults, c.defaults);
    sb.write(UPDT_SMB_CONF, c.smb);
    sb.write(kInfo, "domainjoined=\"yes\"\nenableduserhome=\"yes\"\n");
    sb.enter();
    EXPECT_EQ(MigrateCheckDomainConf(), 0);
    EXPECT_EQ(sb.read(UPDT_SMB_CONF), c.smb_after);
    EXPECT_EQ(sb.read(kInfo), c.info_after);
    EXPECT_EQ(vtest::errors(sb), c.log);
  }
}

// The wireless interface, bridge, DHCP and access point files are removed only when the defaults
// lack PCI Wi-Fi support. Without the card, the BRIDGE=br0 line is also dropped from ifcfg-eth0,
// while ifcfg-eth1 is never touched.
TEST(PciWifiConf, WirelessFilesGoWithoutTheCard) {
  const std::vector<std::string> files = {
      "/etc/sysconfig/network-scripts/ifcfg-wlan0", "/etc/sysconfig/network-scripts/ifcfg-lbr0",
      "/etc/sysconfig/network-scripts/ifcfg-br0",   "/usr/vexa/etc/pci-wireless.info",
      "/etc/dhcpd/dhcpd-lbr0-lbr0.info",            "/etc/dhcpd/dhcpd-lbr0-lbr0.conf",
      "/etc/hostapd/hostapd-wlan0.info",            "/etc/hostapd/hostapd-wlan0.conf"};
  for (bool card : {true, false}) {
    SCOPED_TRACE(card ? "card" : "no card");
    vtest::Sandbox sb;
    sb.write(kDefaults, card ? "support_pci_wifi=\"yes\"\n" : "support_pci_wifi=\"no\"\n");
    for (const auto &f : files) sb.write(f, "x=1\n");
    sb.write("/etc/sysconfig/network-scripts/ifcfg-eth0", "DEVICE=eth0\nBRIDGE=br0\nONBOOT=yes\n");
    sb.write("/etc/sysconfig/network-scripts/ifcfg-eth1", "DEVICE=eth1\n");
    sb.enter();
    EXPECT_EQ(MigrateRemovePciWifiConf(), 0);
    // Each file must exist exactly when the card is supported.
    for (const auto &f : files) EXPECT_EQ(sb.exists(f), card) << f;
    EXPECT_EQ(sb.read("/etc/sysconfig/network-scripts/ifcfg-eth0"),
              card ? "DEVICE=eth0\nBRIDGE=br0\nONBOOT=yes\n" : "DEVICE=eth0\nONBOOT=yes\n");
    EXPECT_TRUE(sb.exists("/etc/sysconfig/network-scripts/ifcfg-eth1"));
  }
}

// The two keys are removed only when a defaults file exists and has no sata_deep_sleep_en key. A
// key with an empty value counts as present. A missing defaults file keeps both keys.
TEST(SataDeepSleep, KeysGoOnlyWhenTheDefaultsLackThem) {
  constexpr const char *kKeys = "sata_deep_sleep_en=\"yes\"\nsatadeepsleeptimer=\"20\"\nx=\"1\"\n";
  struct Case {
    const char *defaults;  // nullptr: no defaults file
    const char *after;
  } cases[] = {
      {"model=\"VX\"\n", "x=\"1\"\n"},
      {"sata_deep_sleep_en=\"\"\n", kKeys},
      {"sata_deep_sleep_en=\"yes\"\n", kKeys},
      {nullptr, kKeys},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.defaults ? c.defaults : "(no defaults)");
    vtest::Sandbox sb;
    if (c.defaults) sb.write(kDefaults, c.defaults);
    sb.write(kInfo, kKeys);
    sb.enter();
    EXPECT_EQ(MigrateSataDeepSleep(), 0);
    EXPECT_EQ(sb.read(kInfo), c.after);
  }
}

// The preload file is removed, /etc/profile is reset to a copy of /etc.defaults/profile, and the
// user's .profile under /var/services/homes is deleted.
TEST(PreloadAndProfile, PreloadGoesAndProfilesAreReset) {
  vtest::Sandbox sb;
  sb.write("/etc/ld.so.preload", "/lib/hook.so\n");
  sb.write("/etc.defaults/profile", "umask 022\n");
  sb.write("/etc/profile", "umask 000\nLD_PRELOAD=/lib/hook.so\n");
  sb.write("/var/services/homes/admin/.profile", "alias x=y\n");
  sb.enter();
  EXPECT_EQ(UpdateRemovePreloadAndProfile(), 0);
  EXPECT_FALSE(sb.exists("/etc/ld.so.preload"));
  EXPECT_EQ(sb.read("/etc/profile"), "umask 022\n");
  EXPECT_FALSE(sb.exists("/var/services/homes/admin/.profile"));
  // A second run finds nothing to remove and still succeeds.
  EXPECT_EQ(UpdateRemovePreloadAndProfile(), 0);
  EXPECT_EQ(vtest::errors(sb), Lines{});
}

}  // namespace

// The migrations below write through the scheduler's crontab entries and the
// settings library (time daemon file, DNS servers).
namespace {

constexpr const char *kCrontab = "/etc/crontab";

// Only non-server lines such as restrict survive; logfile, driftfile and fudge lines go too. The
// first preferred server is moved to the end, or else the first active server with " prefer"
// added, or else 127.127.1.0. The ntpdate crontab line is always removed.
TEST(NtpConf, KeepsOnlyThePreferredServerAtTheEnd) {
  const std::string long_prefer = "server 10.0.0.1 prefer # " + std::string(120, 'x') + "\n";
  struct Case {
    std::string before;
    std::string after;
    Lines log;
  } cases[] = {
      {"server 10.0.0.1 prefer\nserver 10.0.0.2\ndriftfile /var/lib/ntp.drift\n", "server 10.0.0.1 prefer\n", {}},
      {"logfile /var/log/ntp\nserver a.pool\nrestrict x\nserver b.pool\nfudge 127.127.1.0 stratum 10\n",
       "restrict x\nserver a.pool prefer\n", {}},
      {"restrict x\n", "restrict x\nserver 127.127.1.0 prefer\n", {}},
      {"#server c\n;server d prefer\nserver a\n", "#server c\n;server d prefer\nserver a prefer\n", {}},
      // A preferred line that cannot be read: the servers stay.
      {"server a\n" + long_prefer, "server a\n" + long_prefer,
       {"Failed to get prefer line in /etc/ntp.conf.[0x0100 file_get_line.cpp:N]"}},
  };
  // Lines starting with "#" or ";" are not counted as servers, so in the fourth case "server a"
  // becomes the preferred one.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.before);
    vtest::Sandbox sb;
    sb.write(UPDT_NTP_CONF, c.before);
    sb.write(kCrontab, "0\t4\t*\t*\t*\troot\t/usr/sbin/ntpdate -s pool\n10\t*\t*\t*\t*\troot\t/bin/true\n");
    sb.enter();
    EXPECT_EQ(UpdateNtpConf(), 0);
    EXPECT_EQ(sb.read(UPDT_NTP_CONF), c.after);
    EXPECT_EQ(sb.read(kCrontab), "10\t*\t*\t*\t*\troot\t/bin/true\n");
    EXPECT_EQ(vtest::errors(sb), c.log);
  }
}

// The includefile line and the pool file it names are both removed.
TEST(NtpConf, PoolIncludeAndPoolFileGo) {
  vtest::Sandbox sb;
  sb.write(UPDT_NTP_CONF, "server a prefer\nincludefile /etc/ntp.conf.pool\n");
  sb.write(UPDT_NTP_POOL, "pool 0.pool.ntp.org\n");
  sb.enter();
  EXPECT_EQ(UpdateNtpConf(), 0);
  EXPECT_EQ(sb.read(UPDT_NTP_CONF), "server a prefer\n");
  EXPECT_FALSE(sb.exists(UPDT_NTP_POOL));
  // Without the time daemon's file nothing else happens.
  (void)unlink(UPDT_NTP_CONF);
  // With no time daemon file, the call still returns 0 and does not create the file.
  EXPECT_EQ(UpdateNtpConf(), 0);
  EXPECT_FALSE(sb.exists(UPDT_NTP_CONF));
}

// An IPv4 or IPv6 address becomes the only nameserver line, separated by a tab. A host name
// returns -1 and resolv.conf is not written. In every case the domain_dns key is removed.
TEST(DomainDns, BecomesTheDnsServer) {
  struct Case {
    const char *value;
    int result;
    const char *resolv;  // nullptr: not written
  } cases[] = {
      {"192.168.1.53", 0, "nameserver\t192.168.1.53\n"},
      {"fe80::1", 0, "nameserver\tfe80::1\n"},
      {"dns.example.com", -1, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    vtest::Sandbox sb;
    sb.write(kInfo, std::string("domain_dns=\"") + c.value + "\"\n");
    sb.enter();
    EXPECT_EQ(UpdateDomainDns(), c.result);
    // The key goes also when its text is no address: it can never be applied.
    EXPECT_EQ(sb.read(kInfo).find("domain_dns"), std::string::npos);
    EXPECT_EQ(sb.exists("/etc/resolv.conf"), c.resolv != nullptr);
    if (c.resolv) {
      EXPECT_EQ(sb.read("/etc/resolv.conf"), c.resolv);
    }
  }
}

// When the DNS mode cannot be written, the result is -1 and domain_dns is kept unchanged, so a
// later run can apply it.
TEST(DomainDns, AddressThatCouldNotBeAppliedStaysForTheNextRun) {
  vtest::Sandbox sb;
  sb.write(kInfo, "domain_dns=\"192.168.1.53\"\n");
  sb.enter();
  // Another process holds the settings lock: the DNS mode cannot be written.
  vtest::LockHolder other(
      [] { return VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX_NB, 0) == 0; });
  // The lambda takes the settings lock exclusively without blocking. If it did not get the lock,
  // the failure below would prove nothing.
  ASSERT_TRUE(other.holding());
  EXPECT_EQ(UpdateDomainDns(), -1);
  // The lock is released only after the migration has run, so the migration found it held for the
  // whole call.
  other.release();
  EXPECT_EQ(sb.read(kInfo), "domain_dns=\"192.168.1.53\"\n");
}

}  // namespace
