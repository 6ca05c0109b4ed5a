// Namespaces and mounts: building the sandboxed appliance root, entering it
// and tearing it down.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "sandbox/sandbox_impl.h"

namespace vtest {

namespace {

void do_mount(const std::string &src, const std::string &target, const char *type,
              unsigned long flags, const std::string &data = {}) {
  if (::mount(src.c_str(), target.c_str(), type, flags, data.empty() ? nullptr : data.c_str()) != 0)
    fail_errno("mount " + target);
}

void make_dir(const std::string &p, mode_t mode) {
  if (::mkdir(p.c_str(), mode) != 0 && errno != EEXIST) fail_errno("mkdir " + p);
  if (::chmod(p.c_str(), mode) != 0) fail_errno("chmod " + p);
}

// Mount points of sandboxes are named "vexa-sandbox.<pid>.XXXXXX". A process
// that ended without its destructor (killed, crashed, exit()) leaves its
// empty directory behind; later sandboxes remove those of dead processes.
constexpr const char *kDirPrefix = "vexa-sandbox.";

void remove_stale_dirs(const std::string &tmp_dir) {
  DIR *d = ::opendir(tmp_dir.c_str());
  if (!d) return;
  while (dirent *e = ::readdir(d)) {
    const size_t plen = std::strlen(kDirPrefix);
    if (std::strncmp(e->d_name, kDirPrefix, plen) != 0) continue;
    char *end = nullptr;
    long pid = std::strtol(e->d_name + plen, &end, 10);
    if (pid <= 0 || end == e->d_name + plen || *end != '.') continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    (void)::rmdir((tmp_dir + "/" + e->d_name).c_str());  // only ever empty on the host
  }
  ::closedir(d);
}

}  // namespace

void Sandbox::Impl::build_root() {
  if (::unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0) fail_errno("unshare");
  // Nothing mounted from here on propagates back to the host.
  do_mount("none", "/", nullptr, MS_REC | MS_PRIVATE);

  host_root = Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!host_root) fail_errno("open /");

  const char *tmp = std::getenv("TMPDIR");
  const std::string tmp_dir = tmp && *tmp ? tmp : "/tmp";
  remove_stale_dirs(tmp_dir);
  std::string tmpl = tmp_dir + "/" + kDirPrefix + std::to_string(::getpid()) + ".XXXXXX";
  if (!::mkdtemp(tmpl.data())) fail_errno("mkdtemp " + tmpl);
  base_dir = tmpl;
  do_mount("tmpfs", base_dir, "tmpfs", 0, "mode=0755");
  host_dir = base_dir + "/root";
  make_dir(host_dir, 0755);
  make_dir(base_dir + "/overlay", 0700);
  make_dir(base_dir + "/overlay/upper", 0755);
  make_dir(base_dir + "/overlay/work", 0755);
  root = Fd(::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) fail_errno("open " + host_dir);

  // /usr: the host's tools, with a private writable layer for fakes.
  make_dir(host_dir + "/usr", 0755);
  do_mount("overlay", host_dir + "/usr", "overlay", 0,
           "lowerdir=/usr,upperdir=" + base_dir + "/overlay/upper,workdir=" + base_dir +
               "/overlay/work");
  for (const char *d : {"bin", "sbin", "lib", "lib64", "lib32", "libx32"}) {
    std::string host = std::string("/") + d;
    struct stat st{};
    if (::lstat(host.c_str(), &st) != 0) continue;
    std::string in_root = host_dir + host;
    if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      ssize_t n = ::readlink(host.c_str(), target, sizeof target - 1);
      if (n < 0) fail_errno("readlink " + host);
      target[n] = '\0';
      if (::symlink(target, in_root.c_str()) != 0) fail_errno("symlink " + in_root);
    } else if (S_ISDIR(st.st_mode)) {
      make_dir(in_root, 0755);
      do_mount(host, in_root, nullptr, MS_BIND | MS_REC);
    }
  }

  for (const char *d : {"/etc", "/etc.defaults", "/var", "/var/log", "/var/run", "/volume1",
                        "/dev", "/proc", "/root", "/run"})
    make_dir(host_dir + d, 0755);
  make_dir(host_dir + "/tmp", 01777);
  make_dir(host_dir + "/dev/shm", 01777);

  for (const char *d : {"null", "zero", "urandom"}) {
    std::string node = host_dir + "/dev/" + d;
    Fd f(::open(node.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!f) fail_errno("create " + node);
    do_mount(std::string("/dev/") + d, node, nullptr, MS_BIND);
  }
  const std::pair<const char *, const char *> dev_links[] = {
      {"/proc/self/fd", "fd"}, {"/proc/self/fd/0", "stdin"},
      {"/proc/self/fd/1", "stdout"}, {"/proc/self/fd/2", "stderr"}};
  for (auto [target, name] : dev_links) {
    std::string p = host_dir + "/dev/" + name;
    if (::symlink(target, p.c_str()) != 0) fail_errno("symlink " + p);
  }

  do_mount("proc", host_dir + "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC);
  do_mount("tmpfs", host_dir + "/proc/sys/kernel", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0555");

  start_syslog();
}

void Sandbox::Impl::teardown() noexcept {
  if (owner != ::getpid()) return;  // a forked child leaves the sandbox to its parent
  stop_syslog();
  if (entered && host_root) {
    if (::fchdir(host_root.get()) == 0 && ::chroot(".") == 0) entered = false;
    (void)::chdir("/");
  }
  if (!base_dir.empty()) {
    // Detaches the root and everything mounted inside it (loop mounts too).
    (void)::umount2(base_dir.c_str(), MNT_DETACH);
  }
  release_loops();
  root.reset();
  if (!base_dir.empty() && !entered) (void)::rmdir(base_dir.c_str());
  base_dir.clear();
}

namespace {

// Sandboxes alive in this process, torn down at exit() too (a program under
// test may end the process without unwinding the stack).
std::mutex g_live_mu;
std::vector<Sandbox::Impl *> *g_live = new std::vector<Sandbox::Impl *>;

void teardown_live() {
  std::lock_guard lock(g_live_mu);
  for (auto it = g_live->rbegin(); it != g_live->rend(); ++it) (*it)->teardown();
  g_live->clear();
}

}  // namespace

Sandbox::Sandbox() : impl_(std::make_unique<Impl>()) {
  impl_->owner = ::getpid();
  try {
    impl_->build_root();
  } catch (...) {
    impl_->teardown();
    throw;
  }
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(teardown_live); });
  std::lock_guard lock(g_live_mu);
  g_live->push_back(impl_.get());
}

Sandbox::~Sandbox() {
  {
    std::lock_guard lock(g_live_mu);
    std::erase(*g_live, impl_.get());
  }
  impl_->teardown();
}

void Sandbox::enter() {
  if (impl_->entered) return;
  closelog();  // glibc reconnects to the sandbox's /dev/log on the next syslog()
  if (::fchdir(impl_->root.get()) != 0) fail_errno("fchdir root");
  if (::chroot(".") != 0) fail_errno("chroot");
  if (::chdir("/") != 0) fail_errno("chdir /");
  impl_->entered = true;
}

bool Sandbox::entered() const { return impl_->entered; }

}  // namespace vtest
