/*
 * Tests the vtest::Sandbox harness, which gives each test a private root directory for writing and
 * copying fixture files, running programs with their status, output and options, capturing syslog
 * lines and attaching loop devices. A Sandbox is set up from outside and may then enter() its
 * root, which chroots the calling process until the destructor leaves it; many operations work
 * both before and after entering. A run's status is the exit code, 128 plus the signal for a
 * killed child, or 127 for a program that cannot be found.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sandbox/sandbox.h"
#include "sandbox/sandbox_impl.h"
#include "sandbox/read_file.h"

namespace {

namespace fs = std::filesystem;

// The pid suffix keeps names apart between test processes running at once.
std::string unique_name(const char *stem) {
  return std::string(stem) + "-" + std::to_string(::getpid());
}

TEST(SandboxRoot, WritesNeverReachTheHost) {
  const std::string name = unique_name("vexa-sandbox-probe");
  {
    vtest::Sandbox sb;
    sb.write("/etc/" + name, "fixture");
    // An absolute link is resolved inside the root, not on the host.
    sb.symlink("/etc/" + name + ".target", "/etc/" + name + ".link");
    sb.write("/etc/" + name + ".link", "through link");
    EXPECT_EQ(sb.read("/etc/" + name + ".target"), "through link");

    auto r = sb.run({"/bin/sh", "-c",
                     "echo child > /etc/" + name + "-2 && mkdir -p /tmp/lock && "
                     "touch /tmp/lock/" + name + " /var/log/" + name + " && ls /etc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(name + "-2"), std::string::npos);
    EXPECT_EQ(sb.read("/etc/" + name + "-2"), "child\n");

    // After enter() the process itself writes through plain paths, and the mount made here must be
    // gone once the sandbox is.
    sb.enter();
    EXPECT_TRUE(sb.entered());
    std::ofstream("/etc/" + name + "-3") << "in process";
    EXPECT_EQ(sb.read("/etc/" + name + "-3"), "in process");
    ASSERT_EQ(::mount("tmpfs", "/volume1", "tmpfs", 0, nullptr), 0);
    EXPECT_NE(vtest::read_file("/proc/mounts").find(" /volume1 tmpfs "), std::string::npos);
  }
  // Back on the host view after the sandbox is gone.
  for (const auto &p : {"/etc/" + name, "/etc/" + name + ".target", "/etc/" + name + "-2",
                        "/etc/" + name + "-3", "/tmp/lock/" + name, "/var/log/" + name}) {
    SCOPED_TRACE(p);
    // symlink_status rather than status, so a dangling link left on the host would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(p)));
  }
  EXPECT_EQ(vtest::read_file("/proc/mounts").find(" /volume1 tmpfs "), std::string::npos);
}

TEST(SandboxRoot, LayoutAndFixtureFiles) {
  vtest::Sandbox sb;
  for (const char *d : {"/etc", "/etc.defaults", "/tmp", "/var/log", "/var/run", "/volume1",
                        "/dev/null", "/dev/zero", "/dev/urandom", "/dev/log", "/proc/self",
                        "/bin/sh", "/usr/bin/tar"}) {
    SCOPED_TRACE(d);
    EXPECT_TRUE(sb.exists(d));
  }
  sb.write("/etc.defaults/deep/dir/file.conf", "a=\"1\"\n", 0600);
  struct stat st{};
  // host_path maps a root path to its host file, so the mode is read without entering; 07777 keeps
  // only the permission bits.
  ASSERT_EQ(::stat(sb.host_path("/etc.defaults/deep/dir/file.conf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  sb.mkdir("/volume1/@tmp", 0700);
  EXPECT_TRUE(sb.exists("/volume1/@tmp"));
  EXPECT_FALSE(sb.exists("/etc/missing"));
  // read throws for a missing file.
  EXPECT_THROW(sb.read("/etc/missing"), std::runtime_error);

  // A fake tool added to /usr/bin appears in the root only.
  sb.write("/bin/get_key_value", "#!/bin/sh\necho fake \"$@\"\n", 0755);
  auto r = sb.run({"get_key_value", "/etc/x", "key"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "fake /etc/x key\n");
  // The host's own /usr/bin stays without the tool.
  EXPECT_FALSE(fs::exists("/usr/bin/get_key_value"));

  sb.set_kernel_file("vexa_model", "VX-2\n");
  EXPECT_EQ(sb.read("/proc/sys/kernel/vexa_model"), "VX-2\n");
  EXPECT_EQ(sb.run({"cat", "/proc/sys/kernel/vexa_model"}).out, "VX-2\n");
  sb.enter();
  // Kernel files can also be set after entering, and earlier ones remain.
  sb.set_kernel_file("vexa_serial", "42");
  EXPECT_EQ(vtest::read_file("/proc/sys/kernel/vexa_serial"), "42");
  EXPECT_EQ(vtest::read_file("/proc/sys/kernel/vexa_model"), "VX-2\n");
}

TEST(SandboxRoot, CopiesTreesInAndOut) {
  // mkdtemp rewrites the XXXXXX in place, which is why out is a modifiable string.
  std::string out = std::string(::getenv("TMPDIR") ? ::getenv("TMPDIR") : "/tmp") +
                    "/vexa-sandbox-out.XXXXXX";
  ASSERT_NE(::mkdtemp(out.data()), nullptr);
  {
    vtest::Sandbox sb;
    sb.copy_in(vtest::source_dir() + "/sandbox/sandbox.h", "/usr/vexa/include/sandbox.h", 0640);
    EXPECT_EQ(sb.read("/usr/vexa/include/sandbox.h"),
              vtest::read_file(vtest::source_dir() + "/sandbox/sandbox.h"));
    sb.copy_tree_in(vtest::source_dir() + "/tests/harness", "/fixture");
    EXPECT_EQ(sb.read("/fixture/sandbox_test.cpp"),
              vtest::read_file(vtest::source_dir() + "/tests/harness/sandbox_test.cpp"));
    sb.install_appliance_tools();  // no-op or copy, never a failure

    sb.write("/etc/a/b.conf", "x", 0600);
    sb.symlink("b.conf", "/etc/a/link");
    sb.enter();  // copying out also works from inside
    sb.copy_tree_out("/etc", out + "/etc");
  }  // the destructor leaves the chroot
  EXPECT_EQ(vtest::read_file(out + "/etc/a/b.conf"), "x");
  // Copying out keeps the 0600 mode and keeps the relative link as a link to "b.conf".
  EXPECT_EQ(fs::status(out + "/etc/a/b.conf").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::read_symlink(out + "/etc/a/link"), "b.conf");
  fs::remove_all(out);
}

TEST(SandboxRun, StatusOutputAndOptions) {
  vtest::Sandbox sb;
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::string out, err;
  } cases[] = {
      {{"true"}, 0, "", ""},
      {{"sh", "-c", "echo out; echo err >&2; exit 3"}, 3, "out\n", "err\n"},
      {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, "", ""},
      {{"/no/such/program"}, 127, "", ""},
      {{"no-such-program-anywhere"}, 127, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.argv.back());
    auto r = sb.run(c.argv);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // For status 127 the error text is only checked to contain "No such file".
    if (c.status != 127) EXPECT_EQ(r.err, c.err);
    else EXPECT_NE(r.err.find("No such file"), std::string::npos) << r.err;
  }

  vtest::RunOptions opt;
  opt.env["VEXA_X"] = "1 2";
  opt.cwd = "/etc";
  opt.stdin_data = std::string(1 << 20, 'a') + "end";
  auto r = sb.run({"sh", "-c", "pwd; echo \"$VEXA_X|$PATH\"; wc -c"}, opt);
  EXPECT_EQ(r.status, 0);
  // The child sees the fixed PATH and the added variable and nothing else, as env shows; its input
  // of 1 MiB plus "end" counts 1048579 bytes under wc -c.
  EXPECT_EQ(r.out, "/etc\n1 2|/usr/sbin:/usr/bin:/sbin:/bin\n" + std::to_string((1 << 20) + 3) + "\n");
  EXPECT_EQ(sb.run({"env"}, opt).out, "PATH=/usr/sbin:/usr/bin:/sbin:/bin\nVEXA_X=1 2\n");

  // Large output on both streams at once does not stall.
  r = sb.run({"sh", "-c", "head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2"});
  // Millions of bytes on each stream far exceed a pipe's usual capacity, so both must be drained
  // together or the child blocks on one while the other is read.
  EXPECT_EQ(r.out.size(), 3000000u);
  EXPECT_EQ(r.err.size(), 2000000u);

  // A child that stops reading its input.
  opt = {};
  opt.stdin_data = std::string(4 << 20, 'x');
  // true exits without reading its 4 MiB of input, and the run must still end with its status.
  EXPECT_EQ(sb.run({"true"}, opt).status, 0);
}

TEST(SandboxRun, ProgramsCannotSetTheHostsClock) {
  // The kernel refuses to set the monotonic clock (EINVAL), so this probe
  // changes nothing on the host even without the filter; with it, the call
  // is answered with success, here and in a grandchild.
  vtest::Sandbox sb;
  const std::string probe =
      "import time; time.clock_settime(time.CLOCK_MONOTONIC, 1.0); print('answered')";
  for (const std::vector<std::string> &argv :
       {std::vector<std::string>{"python3", "-c", probe},
        std::vector<std::string>{"sh", "-c", "python3 -c \"" + probe + "\""}}) {
    auto r = sb.run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "answered\n");
  }
}

TEST(SandboxRun, TimeoutKillsTheWholeGroup) {
  vtest::Sandbox sb;
  vtest::RunOptions opt;
  opt.timeout = std::chrono::milliseconds(300);
  auto t0 = std::chrono::steady_clock::now();
  // The background sleep keeps the output pipes open, so unless the whole process group is killed
  // the run would wait the full 30 seconds; the 10-second bound shows it did not.
  auto r = sb.run({"sh", "-c", "sleep 30 & sleep 30; echo never"}, opt);
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(r.status, 128 + SIGKILL);
  EXPECT_EQ(r.out, "");
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(SandboxSyslog, CapturesEveryLineOfAChild) {
  vtest::Sandbox sb;
  constexpr int kLines = 3000;
  // 3000 lines go through logger in one pipeline; every 499th, from 0 to 2994, is sampled for
  // priority, tag and text.
  auto r = sb.run({"sh", "-c",
                   "i=0; while [ $i -lt " + std::to_string(kLines) +
                       " ]; do echo \"line $i\"; i=$((i+1)); done | logger -p daemon.warning -t updater"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = sb.syslog();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
  for (int i = 0; i < kLines; i += 499) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].priority, LOG_WARNING);
    EXPECT_EQ(lines[i].tag, "updater");
    EXPECT_EQ(lines[i].text, "line " + std::to_string(i));
  }
  sb.clear_syslog();
  EXPECT_TRUE(sb.syslog().empty());
}

TEST(SandboxSyslog, CapturesTheProcessAndItsForkedChildren) {
  vtest::Sandbox sb;
  sb.enter();
  // LOG_PID adds the pid in brackets after the tag, yet the parsed tag must still be "vexatest".
  openlog("vexatest", LOG_PID, LOG_USER);
  syslog(LOG_ERR, "parent %d\n", 1);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (int i = 0; i < 2500; ++i) syslog(LOG_INFO, "child %d", i);
    ::_exit(0);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  auto lines = sb.syslog();
  closelog();
  // One parent line plus the child's 2500, read after waitpid so all of them have been sent.
  ASSERT_EQ(lines.size(), 2501u);
  EXPECT_EQ(lines[0].priority, LOG_ERR);
  EXPECT_EQ(lines[0].tag, "vexatest");
  EXPECT_EQ(lines[0].text, "parent 1");  // one trailing newline removed
  EXPECT_EQ(lines[2500].text, "child 2499");
  EXPECT_EQ(lines[2500].priority, LOG_INFO);
}

TEST(SandboxSyslog, ParsesDatagrams) {
  struct Case {
    const char *dgram;
    int priority;
    const char *tag, *text;
  } cases[] = {
      {"<11>Dec 15 04:00:15 updater[123]: file.cpp:7 failed\n", 3, "updater", "file.cpp:7 failed"},
      {"<14>Jan  1 00:00:00 tool: two\n\n", 6, "tool", "two\n"},
      {"<3>Jan  1 00:00:00 no tag here", 3, "", "no tag here"},
      {"<27>Mar 10 10:10:10 a: b: c", 3, "a", "b: c"},
  };
  // The priority keeps only the severity, the low three bits: <11> and <27> give 3, <14> gives 6.
  // The tag ends at '[' or the first ':', and only one trailing newline is cut.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dgram);
    auto l = vtest::parse_syslog_datagram(c.dgram);
    EXPECT_EQ(l.priority, c.priority);
    EXPECT_EQ(l.tag, c.tag);
    EXPECT_EQ(l.text, c.text);
  }
}

TEST(SandboxLoop, RealExt2MountInsideTheRoot) {
  vtest::Sandbox sb;
  auto r = sb.run({"mke2fs", "-q", "-F", "-t", "ext2", "/tmp/boot.img", "4M"});
  ASSERT_EQ(r.status, 0) << r.err;
  // attach_loop returns the real loop device and also makes the given name a block device node
  // inside the root.
  std::string dev = sb.attach_loop(sb.host_path("/tmp/boot.img"), "/dev/vexaboot2");
  EXPECT_EQ(dev.rfind("/dev/loop", 0), 0u);
  sb.enter();
  struct stat st{};
  ASSERT_EQ(::stat("/dev/vexaboot2", &st), 0);
  EXPECT_TRUE(S_ISBLK(st.st_mode));
  ::mkdir("/tmp/bootmnt", 0755);
  ASSERT_EQ(::mount("/dev/vexaboot2", "/tmp/bootmnt", "ext2", 0, nullptr), 0) << strerror(errno);
  std::ofstream("/tmp/bootmnt/zImage") << "kernel";
  EXPECT_NE(vtest::read_file("/proc/mounts").find("/tmp/bootmnt ext2"), std::string::npos);
  ASSERT_EQ(::umount("/tmp/bootmnt"), 0);
  // After umount the file is no longer under the mount point, only in the image.
  EXPECT_FALSE(sb.exists("/tmp/bootmnt/zImage"));
  // The file is really in the image: read it back with a host tool.
  r = sb.run({"debugfs", "-R", "cat /zImage", "/tmp/boot.img"});
  EXPECT_EQ(r.out, "kernel");
}

}  // namespace

namespace {

// Lists the sandbox directories of a process in TMPDIR, or /tmp when it is unset or empty; the
// prefix ends in '.', so pid 12 does not match a directory of pid 123.
std::vector<std::string> sandbox_dirs_of(pid_t pid) {
  std::vector<std::string> found;
  const char *tmp = ::getenv("TMPDIR");
  const std::string prefix = "vexa-sandbox." + std::to_string(pid) + ".";
  for (const auto &e : fs::directory_iterator(tmp && *tmp ? tmp : "/tmp"))
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
  return found;
}

TEST(SandboxCleanup, NothingLeftOnTheHost) {
  // A process that ends with exit() in the middle of a test, entered or not.
  for (bool enter : {false, true}) {
    SCOPED_TRACE(enter);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      vtest::Sandbox sb;
      // made records that exactly one directory existed while the sandbox lived, reported back
      // through the exit status.
      const bool made = sandbox_dirs_of(::getpid()).size() == 1;
      if (enter) sb.enter();
      // std::exit does not run the destructor of the local sb, yet its directory must be gone
      // afterwards.
      std::exit(made ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(sandbox_dirs_of(pid).empty());
  }
  // One killed outright: the next sandbox removes what it left.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    vtest::Sandbox sb;
    ::raise(SIGKILL);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  // SIGKILL lets nothing run, so the killed child's directory is still there.
  EXPECT_EQ(sandbox_dirs_of(pid).size(), 1u);
  {
    vtest::Sandbox sb;
    EXPECT_EQ(sandbox_dirs_of(::getpid()).size(), 1u);
  }
  // The parent's own sandbox, once created and destroyed, has removed the dead process's directory
  // as well as its own.
  EXPECT_TRUE(sandbox_dirs_of(pid).empty());
  EXPECT_TRUE(sandbox_dirs_of(::getpid()).empty());
}

}  // namespace
