// Building, filling and tearing down the sandboxed appliance root.
#include "sandbox/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "sandbox/sandbox_impl.h"

#ifndef VEXA_SOURCE_DIR
#error "VEXA_SOURCE_DIR must be defined"
#endif
#ifndef VEXA_BUILD_DIR
#error "VEXA_BUILD_DIR must be defined"
#endif

namespace vtest {

// Closes the descriptor held so far, if any, before taking the new one; a negative argument leaves
// the Fd empty.
void Fd::reset(int fd) {
  if (fd_ >= 0) (void)::close(fd_);
  fd_ = fd;
}

// errno is read when the message is built, so this must be called before anything else can change
// it; the text reads "sandbox: <what>: <strerror>".
void fail_errno(const std::string &what) {
  throw std::runtime_error("sandbox: " + what + ": " + std::strerror(errno));
}

void fail(const std::string &what) { throw std::runtime_error("sandbox: " + what); }

// These paths are fixed at compile time by the build's macro definitions.
std::string source_dir() { return VEXA_SOURCE_DIR; }
std::string build_dir() { return VEXA_BUILD_DIR; }
std::string emulator() { return VEXA_TEST_EMULATOR; }

// Trailing slashes are dropped (a lone "/" is kept), then the path is split at its last slash:
// "/a/b/" gives {"/a", "b"}, "/a" gives {"/", "a"}, a bare "name" gives {"/", "name"} and "/"
// gives {"/", ""}.
std::pair<std::string, std::string> split_parent(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return {"/", p};
  return {slash == 0 ? "/" : p.substr(0, slash), p.substr(slash + 1)};
}

namespace {

// open_in_root, mkdirs and host_path rely on the leading '/', so anything else throws here before
// it is used.
void check_absolute(std::string_view path) {
  if (path.empty() || path.front() != '/') fail("not an absolute path: " + std::string(path));
}

void do_mount(const std::string &src, const std::string &target, const char *type,
              unsigned long flags, const std::string &data = {}) {
  // An empty option string is passed as null, so the kernel gets no data argument at all.
  if (::mount(src.c_str(), target.c_str(), type, flags, data.empty() ? nullptr : data.c_str()) != 0)
    fail_errno("mount " + target);
}

void make_dir(const std::string &p, mode_t mode) {
  // An existing entry is accepted. The chmod runs every time because mkdir's mode is masked by the
  // umask (01777 under umask 022 would become 01755), and it also brings an existing directory to
  // the mode.
  if (::mkdir(p.c_str(), mode) != 0 && errno != EEXIST) fail_errno("mkdir " + p);
  if (::chmod(p.c_str(), mode) != 0) fail_errno("chmod " + p);
}

// Copies until read returns 0, retrying on EINTR and continuing short writes at their offset; any
// other error throws with `what` in the message.
void copy_fd(int in, int out, const std::string &what) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_errno("read " + what);
    if (n == 0) return;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) fail_errno("write " + what);
      off += w;
    }
  }
}

// Opens a host path, also after enter(): relative to the host's "/".
// Mount points of sandboxes are named "vexa-sandbox.<pid>.XXXXXX". A process
// that ended without its destructor (killed, crashed, exit()) leaves its
// empty directory behind; later sandboxes remove those of dead processes.
constexpr const char *kDirPrefix = "vexa-sandbox.";

// Only names of the form prefix, decimal pid, '.' are considered: "vexa-sandbox.1234.AbC123" gives
// pid 1234. The entry is removed only when kill(pid, 0) fails with ESRCH; a live process, or EPERM
// for another user's process, keeps it. rmdir fails on a directory that is not empty, leaving it
// in place.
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

// Leading slashes are stripped and the rest is opened relative to the saved host root descriptor,
// so this still reaches host files after chroot: "/usr/bin/cksum" becomes "usr/bin/cksum", and "/"
// or "" becomes ".".
Fd open_host(int host_root, const std::string &host_path, int flags) {
  const size_t start = host_path.find_first_not_of('/');
  const std::string rel = start == std::string::npos ? "." : host_path.substr(start);
  return Fd(::openat(host_root, rel.c_str(), flags | O_CLOEXEC));
}

// open_in_root without openat2 (qemu-user lacks it): the path is resolved one
// component at a time with the root as "/", as RESOLVE_IN_ROOT does: ".." at
// the root stays there, an absolute link target starts again at the root, and
// a link in the last component is followed unless the flags hold O_NOFOLLOW.
long open_in_root_by_components(int root, const std::string &path, int flags, mode_t mode) {
  // A stack of open directories: ".." pops one, an absolute link target cuts it back to dirs[0].
  // Each Fd closes its descriptor when popped or when the function returns.
  std::vector<Fd> dirs;  // the directories walked, dirs[0] a copy of the root
  // A duplicate, so that destroying the vector never closes the caller's root descriptor.
  dirs.emplace_back(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!dirs[0]) return -1;
  std::vector<std::string> todo;  // components still to walk, the next one last
  auto push_path = [&todo](const std::string &p) {
    std::vector<std::string> parts;
    for (size_t pos = 0; pos <= p.size();) {
      size_t slash = p.find('/', pos);
      if (slash == std::string::npos) slash = p.size();
      if (slash > pos) parts.push_back(p.substr(pos, slash - pos));
      pos = slash + 1;
    }
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
  };
  push_path(path);
  // Counts links followed across the whole walk; the limit of 40 matches the kernel's ELOOP limit.
  int links = 0;
  while (!todo.empty()) {
    std::string name = todo.back();
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      // ".." never pops dirs[0], so it cannot climb above the root.
      if (dirs.size() > 1) dirs.pop_back();
      continue;
    }
    const int dir = dirs.back().get();
    const bool last = todo.empty();
    struct stat st{};
    bool exists = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // A missing component is allowed only in the last position, where O_CREAT may create it;
    // anywhere else the walk fails with fstatat's errno.
    if (!exists && (errno != ENOENT || !last)) return -1;
    // Links are followed everywhere except in the last component when the caller passed
    // O_NOFOLLOW.
    if (exists && S_ISLNK(st.st_mode) && !(last && (flags & O_NOFOLLOW))) {
      if (++links > 40) {
        errno = ELOOP;
        return -1;
      }
      char target[PATH_MAX];
      // One byte is kept free because readlinkat does not terminate the string.
      ssize_t n = ::readlinkat(dir, name.c_str(), target, sizeof target - 1);
      if (n < 0) return -1;
      target[n] = '\0';
      // An absolute target starts again from the root copy, never from the host's "/".
      if (target[0] == '/') dirs.resize(1);
      push_path(target);
      continue;
    }
    // O_NOFOLLOW is added since links were already resolved above; a link that appears between the
    // check and the open makes the open fail instead of being followed.
    if (last) return ::openat(dir, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    // Intermediate components are opened as directories only; a file or device there fails with
    // ENOTDIR.
    Fd next(::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return -1;
    dirs.push_back(std::move(next));
  }
  // Reached when the path ends in ".", ".." or is empty: the directory where the walk stopped is
  // opened.
  return ::openat(dirs.back().get(), ".", flags | O_CLOEXEC, mode);  // the path named a directory
}

}  // namespace

// RESOLVE_IN_ROOT makes absolute paths, absolute link targets and ".." resolve inside the root.
// The mode is set only with O_CREAT because openat2 rejects a nonzero mode otherwise.
Fd Sandbox::Impl::open_in_root(std::string_view path, int flags, mode_t mode) const {
  check_absolute(path);
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_IN_ROOT;
  std::string p(path);
  long fd;
  // openat2 can answer EAGAIN under RESOLVE_IN_ROOT when a rename or mount races the lookup, so
  // the call is repeated, as it is on EINTR.
  do {
    fd = ::syscall(SYS_openat2, root.get(), p.c_str(), &how, sizeof how);
  } while (fd < 0 && (errno == EAGAIN || errno == EINTR));
  if (fd < 0 && errno == ENOSYS) fd = open_in_root_by_components(root.get(), p, flags, how.mode);
  // On failure the Fd is empty and errno is left for the caller's message.
  return Fd(static_cast<int>(fd));
}

// Creates each component through a descriptor of its parent opened inside the root, so links along
// the way resolve within it: "/a/b" opens "/" and creates "a", then opens "/a" and creates "b".
// Existing entries are kept as they are, with their mode; a non-directory in the way makes the
// next open throw.
void Sandbox::Impl::mkdirs(std::string_view path, mode_t mode) const {
  check_absolute(path);
  std::string prefix;
  size_t pos = 1;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view name = path.substr(pos, next - pos);
    // Empty components from "//" and "." are skipped.
    if (!name.empty() && name != ".") {
      Fd parent = open_in_root(prefix.empty() ? "/" : prefix, O_PATH | O_DIRECTORY);
      if (!parent) fail_errno("open " + (prefix.empty() ? std::string("/") : prefix));
      std::string n(name);
      if (::mkdirat(parent.get(), n.c_str(), mode) != 0 && errno != EEXIST)
        fail_errno("mkdir " + prefix + "/" + n);
      prefix += "/" + n;
    }
    pos = next + 1;
  }
}

void Sandbox::Impl::write_file(std::string_view path, std::string_view content, mode_t mode) const {
  auto [parent, name] = split_parent(path);
  // Missing parent directories are created with mode 0755.
  mkdirs(parent, 0755);
  Fd fd = open_in_root(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (!fd) fail_errno("create " + std::string(path));
  for (size_t off = 0; off < content.size();) {
    ssize_t w = ::write(fd.get(), content.data() + off, content.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) fail_errno("write " + std::string(path));
    off += static_cast<size_t>(w);
  }
  struct stat st{};
  // fchmod gives the file exactly `mode` despite the umask, and also when it already existed; a
  // path naming something other than a regular file, such as a bound device node, keeps its mode.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd.get(), mode) != 0)
    fail_errno("chmod " + std::string(path));
}

void Sandbox::Impl::build_root() {
  // A private mount namespace (and IPC namespace) for this process; the call needs mount
  // privileges in the caller's namespace.
  if (::unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0) fail_errno("unshare");
  // Nothing mounted from here on propagates back to the host.
  do_mount("none", "/", nullptr, MS_REC | MS_PRIVATE);

  // The host's "/" is kept open so open_host and teardown can reach it after enter() has changed
  // the root.
  host_root = Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!host_root) fail_errno("open /");

  const char *tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  const std::string tmp_dir = tmp && *tmp ? tmp : "/tmp";
  remove_stale_dirs(tmp_dir);
  // The pid is embedded so that remove_stale_dirs of a later run can tell whether the owner still
  // lives.
  std::string tmpl = tmp_dir + "/" + kDirPrefix + std::to_string(::getpid()) + ".XXXXXX";
  if (!::mkdtemp(tmpl.data())) fail_errno("mkdtemp " + tmpl);
  base_dir = tmpl;
  // Everything in the sandbox lives on this tmpfs inside the private namespace; the host sees only
  // the empty mount point, which is why stale directories are always empty.
  do_mount("tmpfs", base_dir, "tmpfs", 0, "mode=0755");
  host_dir = base_dir + "/root";
  make_dir(host_dir, 0755);
  make_dir(base_dir + "/overlay", 0700);
  make_dir(base_dir + "/overlay/upper", 0755);
  make_dir(base_dir + "/overlay/work", 0755);
  // Handle of the sandbox root used by open_in_root, mkdirs and enter().
  root = Fd(::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) fail_errno("open " + host_dir);

  // /usr: the host's tools, with a private writable layer for fakes.
  make_dir(host_dir + "/usr", 0755);
  // Writes under /usr inside the sandbox land in the upper layer; the host's /usr is left
  // unchanged.
  do_mount("overlay", host_dir + "/usr", "overlay", 0,
           "lowerdir=/usr,upperdir=" + base_dir + "/overlay/upper,workdir=" + base_dir +
               "/overlay/work");
  // On hosts where these are links (such as /bin to usr/bin) the link is copied, so it resolves
  // against the sandbox's overlaid /usr; real directories are bind-mounted recursively; missing
  // ones are skipped.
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

  // Created in list order, so each parent ("/var", "/dev") exists before its children.
  for (const char *d : {"/etc", "/etc.defaults", "/var", "/var/log", "/var/run", "/volume1",
                        "/dev", "/proc", "/root", "/run"})
    make_dir(host_dir + d, 0755);
  // World-writable with the sticky bit; make_dir's chmod keeps the bits despite the umask.
  make_dir(host_dir + "/tmp", 01777);
  make_dir(host_dir + "/dev/shm", 01777);

  for (const char *d : {"null", "zero", "urandom"}) {
    std::string node = host_dir + "/dev/" + d;
    // A bind mount needs an existing target, so an empty file is created and the host's device
    // node is bound onto it.
    Fd f(::open(node.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!f) fail_errno("create " + node);
    do_mount(std::string("/dev/") + d, node, nullptr, MS_BIND);
  }
  // Through /proc/self the links resolve in whichever process follows them; they work once proc is
  // mounted below.
  const std::pair<const char *, const char *> dev_links[] = {
      {"/proc/self/fd", "fd"}, {"/proc/self/fd/0", "stdin"},
      {"/proc/self/fd/1", "stdout"}, {"/proc/self/fd/2", "stderr"}};
  for (auto [target, name] : dev_links) {
    std::string p = host_dir + "/dev/" + name;
    if (::symlink(target, p.c_str()) != 0) fail_errno("symlink " + p);
  }

  do_mount("proc", host_dir + "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC);
  // A tmpfs hides the real kernel files, so set_kernel_file writes plain files there and nothing
  // written reaches the host kernel.
  do_mount("tmpfs", host_dir + "/proc/sys/kernel", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0555");

  // Called last, when every directory and mount of the root exists.
  start_syslog();
}

// noexcept because the destructor and the exit handler call it. Forked children share the mount
// namespace, so without the owner check a child would unmount its parent's sandbox.
void Sandbox::Impl::teardown() noexcept {
  if (owner != ::getpid()) return;  // a forked child leaves the sandbox to its parent
  stop_syslog();
  if (entered && host_root) {
    // fchdir to the saved host root followed by chroot(".") leaves the sandbox; if that fails,
    // entered stays true and the mount point is not removed.
    if (::fchdir(host_root.get()) == 0 && ::chroot(".") == 0) entered = false;
    (void)::chdir("/");
  }
  if (!base_dir.empty()) {
    // Detaches the root and everything mounted inside it (loop mounts too).
    (void)::umount2(base_dir.c_str(), MNT_DETACH);
  }
  release_loops();
  root.reset();
  // rmdir of the mount point is possible only from outside the chroot; a directory left behind is
  // removed later by remove_stale_dirs.
  if (!base_dir.empty() && !entered) (void)::rmdir(base_dir.c_str());
  // Clearing makes a repeated call skip the unmount and rmdir.
  base_dir.clear();
}

namespace {

// Sandboxes alive in this process, torn down at exit() too (a program under
// test may end the process without unwinding the stack).
std::mutex g_live_mu;
// Allocated and never freed, so it still exists when teardown_live runs from exit(), after or
// among static destructors.
std::vector<Sandbox::Impl *> *g_live = new std::vector<Sandbox::Impl *>;

void teardown_live() {
  std::lock_guard lock(g_live_mu);
  // Torn down newest first, the reverse of creation order.
  for (auto it = g_live->rbegin(); it != g_live->rend(); ++it) (*it)->teardown();
  g_live->clear();
}

}  // namespace

// owner is set before build_root so that teardown works on a half-built root; on failure that root
// is removed and the exception rethrown, and the sandbox enters the live list only once it is
// complete.
Sandbox::Sandbox() : impl_(std::make_unique<Impl>()) {
  impl_->owner = ::getpid();
  try {
    impl_->build_root();
  } catch (...) {
    impl_->teardown();
    throw;
  }
  static std::once_flag once;
  // The exit handler is registered once per process, however many sandboxes are made.
  std::call_once(once, [] { std::atexit(teardown_live); });
  std::lock_guard lock(g_live_mu);
  g_live->push_back(impl_.get());
}

Sandbox::~Sandbox() {
  {
    std::lock_guard lock(g_live_mu);
    // Removed from the live list first, so teardown_live can never reach an Impl that is being
    // destroyed.
    std::erase(*g_live, impl_.get());
  }
  impl_->teardown();
}

void Sandbox::write(std::string_view path, std::string_view content, mode_t mode) {
  impl_->write_file(path, content, mode);
}

// Reads the whole file resolved inside the root; an open or read error throws.
std::string Sandbox::read(std::string_view path) const {
  Fd fd = impl_->open_in_root(path, O_RDONLY);
  if (!fd) fail_errno("open " + std::string(path));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_errno("read " + std::string(path));
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

bool Sandbox::exists(std::string_view path) const {
  // Any failure to resolve the path, such as a missing entry or a dangling link, gives false.
  return static_cast<bool>(impl_->open_in_root(path, O_PATH));
}

// mkdirs leaves an existing last component's mode unchanged and is subject to the umask, so the
// final directory is chmod'ed to exactly `mode`.
void Sandbox::mkdir(std::string_view path, mode_t mode) {
  impl_->mkdirs(path, mode);
  Fd fd = impl_->open_in_root(path, O_RDONLY | O_DIRECTORY);
  if (!fd || ::fchmod(fd.get(), mode) != 0) fail_errno("chmod " + std::string(path));
}

void Sandbox::symlink(std::string_view target, std::string_view path) {
  auto [parent, name] = split_parent(path);
  impl_->mkdirs(parent, 0755);
  Fd dir = impl_->open_in_root(parent, O_PATH | O_DIRECTORY);
  if (!dir) fail_errno("open " + parent);
  std::string t(target);
  // The target is stored as given; an existing entry at `path` makes symlinkat fail and this
  // throw.
  if (::symlinkat(t.c_str(), dir.get(), name.c_str()) != 0) fail_errno("symlink " + std::string(path));
}

// The source is read through host_root, so this works after enter() too; an existing destination
// is truncated and then gets exactly `mode`.
void Sandbox::copy_in(const std::string &host_path, std::string_view path, mode_t mode) {
  Fd in = open_host(impl_->host_root.get(), host_path, O_RDONLY);
  if (!in) fail_errno("open " + host_path);
  auto [parent, name] = split_parent(path);
  impl_->mkdirs(parent, 0755);
  Fd out = impl_->open_in_root(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (!out) fail_errno("create " + std::string(path));
  copy_fd(in.get(), out.get(), host_path);
  if (::fchmod(out.get(), mode) != 0) fail_errno("chmod " + std::string(path));
}

void Sandbox::copy_tree_in(const std::string &host_dir, std::string_view path) {
  Fd src = open_host(impl_->host_root.get(), host_dir, O_RDONLY | O_DIRECTORY);
  if (!src) fail_errno("open " + host_dir);
  impl_->mkdirs(path, 0755);
  // "/" becomes an empty prefix so the joined paths read "/name", not "//name".
  impl_->copy_tree_in(src.get(), std::string(path) == "/" ? std::string() : std::string(path),
                      host_dir);
}

void Sandbox::Impl::copy_tree_in(int src_dir, const std::string &dest, const std::string &what) {
  // fdopendir takes ownership of its descriptor and closedir closes it, so a duplicate is passed
  // and src_dir stays open for the caller.
  DIR *d = ::fdopendir(::dup(src_dir));
  if (!d) fail_errno("opendir " + what);
  std::unique_ptr<DIR, int (*)(DIR *)> guard(d, ::closedir);
  while (dirent *e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string to = dest + "/" + name;
    struct stat st{};
    if (::fstatat(src_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      fail_errno("stat " + what + "/" + name);
    if (S_ISDIR(st.st_mode)) {
      mkdirs(to, st.st_mode & 07777);
      Fd sub(::openat(src_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub) fail_errno("open " + what + "/" + name);
      copy_tree_in(sub.get(), to, what + "/" + name);
      Fd dd = open_in_root(to, O_RDONLY | O_DIRECTORY);
      // The source mode is applied after the contents are copied, also to a directory that already
      // existed.
      if (dd) (void)::fchmod(dd.get(), st.st_mode & 07777);
    } else if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      ssize_t n = ::readlinkat(src_dir, name.c_str(), target, sizeof target - 1);
      if (n < 0) fail_errno("readlink " + what + "/" + name);
      target[n] = '\0';
      Fd parent = open_in_root(dest.empty() ? "/" : dest, O_PATH | O_DIRECTORY);
      if (!parent) fail_errno("open " + dest);
      (void)::unlinkat(parent.get(), name.c_str(), 0);
      if (::symlinkat(target, parent.get(), name.c_str()) != 0) fail_errno("symlink " + to);
    } else if (S_ISREG(st.st_mode)) {
      Fd in(::openat(src_dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (!in) fail_errno("open " + what + "/" + name);
      Fd out = open_in_root(to, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777);
      if (!out) fail_errno("create " + to);
      copy_fd(in.get(), out.get(), what + "/" + name);
      if (::fchmod(out.get(), st.st_mode & 07777) != 0) fail_errno("chmod " + to);
    }
  }
}

void Sandbox::copy_tree_out(std::string_view path, const std::string &host_dir) {
  Fd src = impl_->open_in_root(path, O_RDONLY | O_DIRECTORY);
  if (!src) fail_errno("open " + std::string(path));
  impl_->copy_tree_out(src.get(), host_dir);
}

// The reverse of copy_tree_in. The host directories are created with mode 0755 whatever the
// source's mode, and entries that cannot be stat'ed, read or linked are skipped; only a directory
// that cannot be opened or a file that cannot be created throws.
void Sandbox::Impl::copy_tree_out(int src_dir, const std::string &dest) {
  Fd to_dir = open_host(host_root.get(), dest, O_RDONLY | O_DIRECTORY);
  if (!to_dir) {
    // mkdir -p on the host side, relative to the host's "/" (works after enter() too).
    std::string rel = dest;
    while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    // Creates each prefix in turn: "/tmp/out/a" gives "tmp", "tmp/out", then the whole "tmp/out/a"
    // when find returns npos, which ends the loop.
    for (size_t pos = rel.find('/'); ; pos = rel.find('/', pos + 1)) {
      std::string prefix = rel.substr(0, pos);
      if (!prefix.empty() && ::mkdirat(host_root.get(), prefix.c_str(), 0755) != 0 && errno != EEXIST)
        fail_errno("mkdir " + dest);
      if (pos == std::string::npos) break;
    }
    to_dir = open_host(host_root.get(), dest, O_RDONLY | O_DIRECTORY);
    if (!to_dir) fail_errno("open " + dest);
  }
  DIR *d = ::fdopendir(::dup(src_dir));
  if (!d) fail_errno("opendir");
  std::unique_ptr<DIR, int (*)(DIR *)> guard(d, ::closedir);
  while (dirent *e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    if (::fstatat(src_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(src_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub) fail_errno("open " + name);
      copy_tree_out(sub.get(), dest + "/" + name);
    } else if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      ssize_t n = ::readlinkat(src_dir, name.c_str(), target, sizeof target - 1);
      if (n < 0) continue;
      target[n] = '\0';
      (void)::unlinkat(to_dir.get(), name.c_str(), 0);
      (void)::symlinkat(target, to_dir.get(), name.c_str());
    } else if (S_ISREG(st.st_mode)) {
      Fd in(::openat(src_dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (!in) continue;
      (void)::unlinkat(to_dir.get(), name.c_str(), 0);
      // Whatever stood at the name was removed above; O_EXCL with O_NOFOLLOW makes the create fail
      // on anything placed there meanwhile, including a link, so the write never goes through one.
      Fd out(::openat(to_dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      st.st_mode & 07777));
      if (!out) fail_errno("create " + dest + "/" + name);
      copy_fd(in.get(), out.get(), name);
      (void)::fchmod(out.get(), st.st_mode & 07777);
    }
  }
}

// The appliance stand-in tools: installed beside the program that runs
// (PREFIX/share/vexa/appliance-root for PREFIX/bin/vexa-sandbox), else those
// of the source tree this was built from.
static std::string appliance_tools_dir() {
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    // Keeps the trailing slash: "/opt/x/bin/vexa-sandbox" gives "/opt/x/bin/", then
    // "/opt/x/bin/../share/vexa/appliance-root".
    dir.erase(dir.rfind('/') + 1);
    const std::string installed = dir + "../share/vexa/appliance-root";
    struct stat st;
    if (::stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return installed;
  }
  return source_dir() + "/appliance/root";
}

void Sandbox::install_appliance_tools() {
  std::string tools = appliance_tools_dir();
  Fd probe = open_host(impl_->host_root.get(), tools, O_PATH | O_DIRECTORY);
  if (!probe) return;  // no stand-in tools in this tree
  copy_tree_in(tools, "/");
  // Stand-ins that wrap the host tool of the same path (the appliance's cksum
  // takes an option GNU cksum rejects) call the host's original kept here.
  for (std::string tool : {"/usr/bin/cksum"}) {
    if (open_host(impl_->host_root.get(), tool, O_PATH)) {
      // "/usr/bin/cksum" is copied to "/usr/libexec/vexa-host/cksum"; under the /usr overlay the
      // copy goes to the upper layer.
      copy_in(tool, "/usr/libexec/vexa-host" + tool.substr(tool.rfind('/')));
    }
  }
}

void Sandbox::set_kernel_file(std::string_view name, std::string_view content) {
  // The file lands on the tmpfs over /proc/sys/kernel, so programs in the sandbox read this value
  // while the host's setting stays as it is.
  impl_->write_file("/proc/sys/kernel/" + std::string(name), content, 0644);
}

std::string Sandbox::host_path(std::string_view path) const {
  check_absolute(path);
  // Plain concatenation without resolving links; the result names the file from the host's view
  // and does not resolve from inside an entered sandbox.
  return impl_->host_dir + std::string(path);
}

// A second call does nothing. The root changes for the whole process; chdir("/") afterwards makes
// relative paths start at the new root.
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
