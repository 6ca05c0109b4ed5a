// DNS servers, DNS mode and the replacement of "/etc/resolv.conf".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <appliance/netmgmt.h>
#include <vexasettings/net.h>
#include <vlibc/error.h>
#include <vlibc/list.h>
#include <vlibc/lock.h>

#include "sandbox/lock_holder.h"
#include "sandbox/sandbox.h"
#include "tests/settings/settings_test_util.h"

namespace {

using settingstest::log_texts;

// Masks off the file-type bits so that the result compares directly to an octal permission like
// 0644. If stat fails the test is marked failed, and the zeroed record yields 0.
mode_t mode_of(const char *path) {
  struct stat st{};
  EXPECT_EQ(::stat(path, &st), 0) << path;
  return st.st_mode & 07777;
}

// One server in auto mode replaces the resolver file with a single tab-separated nameserver line.
// The new file is 0644 although the old one was 0600, and dns_mode switches to "static". Both
// .static and .update are gone afterwards, exactly one "resolver changed" event is written, and
// nothing reaches syslog.
TEST(NetDnsSet, OneServerBecomesTheResolverConfiguration) {
  vtest::Sandbox sb;
  sb.write("/etc/vexainfo.conf", "dns_mode=\"auto\"\n");
  sb.write("/etc/resolv.conf", "nameserver\t192.168.1.1\n", 0600);
  sb.enter();
  ASSERT_EQ(VEXANetDnsSet("fe80::1"), 0);
  EXPECT_EQ(sb.read("/etc/resolv.conf"), "nameserver\tfe80::1\n");
  EXPECT_EQ(mode_of("/etc/resolv.conf"), 0644u);
  EXPECT_EQ(sb.read("/etc/vexainfo.conf"), "dns_mode=\"static\"\n");
  EXPECT_FALSE(sb.exists("/etc/resolv.conf.static"));
  EXPECT_FALSE(sb.exists("/etc/resolv.conf.update"));
  EXPECT_EQ(sb.read(SZF_APPLIANCE_EVENTS), "resolver changed\n");
  EXPECT_TRUE(sb.syslog().empty());
}

TEST(NetDnsSet, RejectsWhatIsNotAnAddressWithoutTouchingFiles) {
  vtest::Sandbox sb;
  sb.write("/etc/resolv.conf", "nameserver\t192.168.1.1\n");
  sb.enter();
  // A host name, an empty text, a three-part address and an address followed by shell syntax must
  // all be refused as a whole. Nothing of them may reach the file.
  for (const char *bad : {"dns.example.com", "", "1.2.3", "192.168.1.1; rm -rf /"}) {
    SCOPED_TRACE(bad);
    VLIBCErrSet(0);
    EXPECT_EQ(VEXANetDnsSet(bad), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  }
  // A null server fails too; its error code is not checked here.
  EXPECT_EQ(VEXANetDnsSet(nullptr), -1);
  // The resolver file is unchanged, no .static exists, and vexainfo.conf was never created by any
  // of the refused calls.
  EXPECT_EQ(sb.read("/etc/resolv.conf"), "nameserver\t192.168.1.1\n");
  EXPECT_FALSE(sb.exists("/etc/resolv.conf.static"));
  EXPECT_FALSE(sb.exists("/etc/vexainfo.conf"));
}

// Each list entry becomes one nameserver line in list order, with IPv4 and IPv6 entries mixed
// freely.
TEST(NetDnsListSet, ServersInListOrderAndEveryEntryChecked) {
  vtest::Sandbox sb;
  sb.enter();
  PVLIBSZLIST list = VLIBCSzListAlloc(512);
  ASSERT_GE(VLIBCSzListPush(&list, "8.8.8.8"), 0);
  ASSERT_GE(VLIBCSzListPush(&list, "2001:db8::53"), 0);
  ASSERT_GE(VLIBCSzListPush(&list, "1.1.1.1"), 0);
  ASSERT_EQ(VEXANetDnsListSet(list), 0);
  EXPECT_EQ(sb.read("/etc/resolv.conf"),
            "nameserver\t8.8.8.8\nnameserver\t2001:db8::53\nnameserver\t1.1.1.1\n");
  // A single bad entry fails the whole list with ERR_BAD_PARAMETER. An empty list fails as well.
  // Neither failure changes the file written by the earlier good call, as the final read shows.
  ASSERT_GE(VLIBCSzListPush(&list, "not-an-address"), 0);
  VLIBCErrSet(0);
  EXPECT_EQ(VEXANetDnsListSet(list), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  VLIBCSzListFree(list);
  PVLIBSZLIST empty = VLIBCSzListAlloc(512);
  EXPECT_EQ(VEXANetDnsListSet(empty), -1);
  VLIBCSzListFree(empty);
  EXPECT_EQ(sb.read("/etc/resolv.conf"),
            "nameserver\t8.8.8.8\nnameserver\t2001:db8::53\nnameserver\t1.1.1.1\n");
}

// Any mode text other than "static" or "auto" is refused with ERR_BAD_PARAMETER. A null mode is
// refused too and logged with the checked expression. No configuration file is created either way.
TEST(NetDnsModeSet, OnlyStaticOrAuto) {
  vtest::Sandbox sb;
  sb.enter();
  VLIBCErrSet(0);
  EXPECT_EQ(VEXANetDnsModeSet("manual"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VEXANetDnsModeSet(nullptr), -1);
  EXPECT_EQ(log_texts(sb), (std::vector<std::string>{
                               "net_dns_mode_set.cpp:N Invaild Argument (((void *)0) != szMode)=[0]"}));
  EXPECT_FALSE(sb.exists("/etc/vexainfo.conf"));
}

// In static mode, a .static file equal to the current resolver file leaves that file in place and
// writes no event. The .static file and a stale .update file are still removed.
TEST(NetDnsUpdate, SameServersChangeNothingButStillEndTheStaticFile) {
  vtest::Sandbox sb;
  sb.write("/etc/vexainfo.conf", "dns_mode=\"static\"\n");
  sb.write("/etc/resolv.conf", "nameserver\t9.9.9.9\n", 0644);
  sb.write("/etc/resolv.conf.static", "nameserver\t9.9.9.9\n");
  sb.write("/etc/resolv.conf.update", "stale\n");
  sb.enter();
  struct stat before{};
  ASSERT_EQ(::stat("/etc/resolv.conf", &before), 0);
  ASSERT_EQ(VEXANetDnsUpdate(), 0);
  struct stat after{};
  ASSERT_EQ(::stat("/etc/resolv.conf", &after), 0);
  // An unchanged inode shows the file was neither renamed over nor recreated.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(sb.read("/etc/resolv.conf"), "nameserver\t9.9.9.9\n");
  EXPECT_FALSE(sb.exists("/etc/resolv.conf.static"));
  EXPECT_FALSE(sb.exists("/etc/resolv.conf.update"));
  EXPECT_FALSE(sb.exists(SZF_APPLIANCE_EVENTS));
}

// The sandbox's cp writes "damaged" into its target and exits 1. The update must report
// ERR_FILE_COPY and put the previous resolver file back. It must also remove .update and .static,
// write no event and log exactly one line naming both paths.
TEST(NetDnsUpdate, FailedReplacementRestoresThePreviousFile) {
  vtest::Sandbox sb;
  // A copy that dies half way: it leaves a damaged file behind and fails.
  sb.write("/usr/bin/cp", "#!/bin/sh\necho damaged > \"$2\"\nexit 1\n", 0755);
  sb.write("/etc/vexainfo.conf", "dns_mode=\"static\"\n");
  sb.write("/etc/resolv.conf", "nameserver\t192.168.1.1\n", 0644);
  sb.write("/etc/resolv.conf.static", "nameserver\t9.9.9.9\n");
  sb.enter();
  VLIBCErrSet(0);
  EXPECT_EQ(VEXANetDnsUpdate(), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_COPY);
  EXPECT_EQ(sb.read("/etc/resolv.conf"), "nameserver\t192.168.1.1\n");
  EXPECT_FALSE(sb.exists("/etc/resolv.conf.update"));
  EXPECT_FALSE(sb.exists("/etc/resolv.conf.static"));
  EXPECT_FALSE(sb.exists(SZF_APPLIANCE_EVENTS));
  const auto texts = log_texts(sb);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("net_dns_update.cpp:N copy /etc/resolv.conf form "
                           "/etc/resolv.conf.static failed: ", 0), 0u) << texts[0];
}

TEST(NetDnsUpdate, AutoModeTakesThePppoeServersWhileTheLinkIsUp) {
  vtest::Sandbox sb;
  sb.write("/etc/vexainfo.conf", "dns_mode=\"auto\"\n");
  sb.write("/etc/ppp/resolv.conf.pppoe", "nameserver\t203.0.113.53\n");
  sb.write("/etc/dhcpc/resolv.conf", "nameserver\t10.0.0.1\n");
  // The PPPoE pid file holds this test's own pid, which is a live process, so the link counts as
  // up. Its servers then win over the DHCP client's file.
  sb.write(SZF_PPPOE_PID, std::to_string(::getpid()) + "\n");
  sb.enter();
  ASSERT_EQ(VEXANetDnsUpdate(), 0);
  EXPECT_EQ(sb.read("/etc/resolv.conf"), "nameserver\t203.0.113.53\n");
}

namespace {

// VLIBCProcIsRunning looks at every process of the machine, so the case that
// starts a stand-in "/sbin/dhcpcd" and the case that needs none running hold
// this lock (a file of the build tree, taken before the sandbox is entered).
class DhcpClientCases {
 public:
  // Opens the lock file in the build tree, creating it if needed, and blocks on an exclusive
  // flock. If open fails, fd_ is -1 and the cases run without holding the lock. The lock is
  // released when the descriptor closes in the destructor.
  DhcpClientCases() : fd_(::open(VEXA_BUILD_DIR "/dhcpcd-cases.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) (void)::flock(fd_, LOCK_EX);
  }
  ~DhcpClientCases() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice and end the lock early.
  DhcpClientCases(const DhcpClientCases &) = delete;
  DhcpClientCases &operator=(const DhcpClientCases &) = delete;

 private:
  // The lock descriptor, or -1 when open failed.
  int fd_;
};

}  // namespace

// With no pid file the PPPoE link is down, and the lock keeps the other case's dhcpcd from
// running. The DHCP client's file is then deleted and the resolver file is left as it was.
TEST(NetDnsUpdate, AutoModeDropsTheFileOfADhcpClientThatIsNotRunning) {
  const DhcpClientCases serial;
  vtest::Sandbox sb;
  sb.write("/etc/vexainfo.conf", "dns_mode=\"auto\"\n");
  sb.write("/etc/ppp/resolv.conf.pppoe", "nameserver\t203.0.113.53\n");  // link down
  sb.write("/etc/dhcpc/resolv.conf", "nameserver\t10.0.0.1\n");
  sb.write("/etc/resolv.conf", "nameserver\t192.168.1.1\n");
  sb.enter();
  ASSERT_EQ(VEXANetDnsUpdate(), 0);
  EXPECT_FALSE(sb.exists("/etc/dhcpc/resolv.conf"));
  EXPECT_EQ(sb.read("/etc/resolv.conf"), "nameserver\t192.168.1.1\n");
}

TEST(NetDnsUpdate, AutoModeTakesTheRunningDhcpClientsServers) {
  const DhcpClientCases serial;
  vtest::Sandbox sb;
  sb.write("/etc/vexainfo.conf", "dns_mode=\"auto\"\n");
  sb.write("/etc/dhcpc/resolv.conf", "nameserver\t10.0.0.1\n");
  sb.write("/etc/resolv.conf", "nameserver\t192.168.1.1\n");
  // /bin/sleep is copied in as /sbin/dhcpcd, so a process with that path stays alive for 60
  // seconds while the update runs.
  sb.copy_in("/bin/sleep", "/sbin/dhcpcd");
  sb.enter();
  // The pipe's write end closes when the client has executed, so the
  // process list shows it from then on.
  int exec[2];
  // With O_CLOEXEC the child's copy of the write end closes at exec.
  ASSERT_EQ(::pipe2(exec, O_CLOEXEC), 0);
  const pid_t client = ::fork();
  ASSERT_GE(client, 0);
  if (client == 0) {
    ::execl("/sbin/dhcpcd", "/sbin/dhcpcd", "60", static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ::close(exec[1]);
  char c;
  // The read returns 0 only once every write end is closed. The parent's end closed just above,
  // and the child's end closes at exec, or at _exit if exec fails.
  ASSERT_EQ(::read(exec[0], &c, 1), 0);
  ::close(exec[0]);
  // The client is killed and reaped right after the update, so it does not outlive the case.
  EXPECT_EQ(VEXANetDnsUpdate(), 0);
  ::kill(client, SIGKILL);
  ::waitpid(client, nullptr, 0);
  EXPECT_EQ(sb.read("/etc/resolv.conf"), "nameserver\t10.0.0.1\n");
}

TEST(NetDnsUpdate, HostLockHeldElsewhereFailsAndLeavesItsWorkAlone) {
  vtest::Sandbox sb;
  sb.write("/etc/vexainfo.conf", "dns_mode=\"static\"\n");
  sb.write("/etc/resolv.conf", "nameserver\t192.168.1.1\n");
  sb.write("/etc/resolv.conf.static", "nameserver\t9.9.9.9\n");
  sb.enter();
  // The holder takes the host lock without blocking and moves the resolver file to .update, like a
  // writer in the middle of its own replacement. holding() reports whether both steps succeeded.
  vtest::LockHolder other([] {
    // Another writer of the host files, in the middle of its own replacement.
    return VLIBCFileLock(VLIBC_LOCK_HOST | VLIBC_LOCK_EX_NB, 0) == 0 &&
           ::rename("/etc/resolv.conf", "/etc/resolv.conf.update") == 0;
  });
  ASSERT_TRUE(other.holding());
  VLIBCErrSet(0);
  // The update fails with ERR_LOCK_FAILED and leaves the missing resolver file and the holder's
  // .update as they are. The .static file is still gone afterwards.
  EXPECT_EQ(VEXANetDnsUpdate(), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_LOCK_FAILED);
  // The other writer's saved copy is not taken back behind its back.
  EXPECT_EQ(sb.read("/etc/resolv.conf.update"), "nameserver\t192.168.1.1\n");
  EXPECT_FALSE(sb.exists("/etc/resolv.conf"));
  EXPECT_FALSE(sb.exists("/etc/resolv.conf.static"));
  // The holder gives up the lock before the single log line is checked.
  other.release();
  const auto texts = log_texts(sb);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "net_dns_update.cpp:N VLIBCFileLock failed.[0x0400 file_lock.cpp:N]");
}

}  // namespace
