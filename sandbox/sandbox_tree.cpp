// The root's tree: opening, creating, reading and writing paths inside the
// root, with the root as "/" whether the process entered it or not.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "sandbox/sandbox_impl.h"

namespace vtest {

namespace {

void check_absolute(std::string_view path) {
  if (path.empty() || path.front() != '/') fail("not an absolute path: " + std::string(path));
}

// open_in_root without openat2 (qemu-user lacks it): the path is resolved one
// component at a time with the root as "/", as RESOLVE_IN_ROOT does: ".." at
// the root stays there, an absolute link target starts again at the root, and
// a link in the last component is followed unless the flags hold O_NOFOLLOW.
long open_in_root_by_components(int root, const std::string &path, int flags, mode_t mode) {
  std::vector<Fd> dirs;  // the directories walked, dirs[0] a copy of the root
  // dirs[0] is a duplicate, so popping or resizing dirs never closes the caller's root.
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
  int links = 0;
  while (!todo.empty()) {
    std::string name = todo.back();
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      // ".." at the root stays at the root, since dirs[0] is never popped.
      if (dirs.size() > 1) dirs.pop_back();
      continue;
    }
    const int dir = dirs.back().get();
    const bool last = todo.empty();
    struct stat st{};
    bool exists = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // Only the last component may be missing, so that O_CREAT can create it; a missing directory
    // on the way fails with ENOENT.
    if (!exists && (errno != ENOENT || !last)) return -1;
    if (exists && S_ISLNK(st.st_mode) && !(last && (flags & O_NOFOLLOW))) {
      // Links are counted over the whole walk, not per component.
      if (++links > 40) {
        errno = ELOOP;
        return -1;
      }
      char target[PATH_MAX];
      ssize_t n = ::readlinkat(dir, name.c_str(), target, sizeof target - 1);
      if (n < 0) return -1;
      target[n] = '\0';
      if (target[0] == '/') dirs.resize(1);
      push_path(target);
      continue;
    }
    // O_NOFOLLOW is safe to add because any link here was either already expanded or left
    // unfollowed on purpose.
    if (last) return ::openat(dir, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    Fd next(::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return -1;
    dirs.push_back(std::move(next));
  }
  // Reached when the path ends in ".", ".." or a link to a directory, or is "/" itself.
  return ::openat(dirs.back().get(), ".", flags | O_CLOEXEC, mode);  // the path named a directory
}

}  // namespace

Fd Sandbox::Impl::open_in_root(std::string_view path, int flags, mode_t mode) const {
  check_absolute(path);
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  // openat2 rejects a nonzero mode without O_CREAT (EINVAL), so the mode is passed only then.
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_IN_ROOT;
  std::string p(path);
  long fd;
  do {
    fd = ::syscall(SYS_openat2, root.get(), p.c_str(), &how, sizeof how);
  } while (fd < 0 && (errno == EAGAIN || errno == EINTR));
  // Only a kernel or emulator without openat2 (ENOSYS) takes the walk; any other failure is
  // returned as it is. An empty Fd with errno set means failure.
  if (fd < 0 && errno == ENOSYS) fd = open_in_root_by_components(root.get(), p, flags, how.mode);
  return Fd(static_cast<int>(fd));
}

// Directories are created from "/" downward. Each parent is opened through open_in_root, so links
// on the way resolve inside the root. Example: "/a//b/." creates "/a", then "/a/b". EEXIST is
// accepted, even for a non-directory, which then fails at the next open.
void Sandbox::Impl::mkdirs(std::string_view path, mode_t mode) const {
  check_absolute(path);
  std::string prefix;
  size_t pos = 1;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view name = path.substr(pos, next - pos);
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
  mkdirs(parent, 0755);
  Fd fd = open_in_root(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (!fd) fail_errno("create " + std::string(path));
  // Loops over partial writes until all the content is written.
  for (size_t off = 0; off < content.size();) {
    ssize_t w = ::write(fd.get(), content.data() + off, content.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) fail_errno("write " + std::string(path));
    off += static_cast<size_t>(w);
  }
  struct stat st{};
  // fchmod sets the exact mode, which the umask can reduce at creation and which an existing file
  // otherwise keeps. It is applied only to regular files, leaving device or special files as they
  // were.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd.get(), mode) != 0)
    fail_errno("chmod " + std::string(path));
}

void Sandbox::write(std::string_view path, std::string_view content, mode_t mode) {
  impl_->write_file(path, content, mode);
}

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
  // O_PATH needs no read permission. The final link is followed, so a dangling link counts as
  // absent.
  return static_cast<bool>(impl_->open_in_root(path, O_PATH));
}

void Sandbox::mkdir(std::string_view path, mode_t mode) {
  impl_->mkdirs(path, mode);
  // The chmod is applied to the last directory only, since mkdirat's mode is masked by the umask
  // and an existing directory keeps its old mode.
  Fd fd = impl_->open_in_root(path, O_RDONLY | O_DIRECTORY);
  if (!fd || ::fchmod(fd.get(), mode) != 0) fail_errno("chmod " + std::string(path));
}

void Sandbox::symlink(std::string_view target, std::string_view path) {
  auto [parent, name] = split_parent(path);
  impl_->mkdirs(parent, 0755);
  Fd dir = impl_->open_in_root(parent, O_PATH | O_DIRECTORY);
  if (!dir) fail_errno("open " + parent);
  std::string t(target);
  // The target is stored as given, unchecked. An existing entry at path makes this fail with
  // EEXIST.
  if (::symlinkat(t.c_str(), dir.get(), name.c_str()) != 0) fail_errno("symlink " + std::string(path));
}

void Sandbox::set_kernel_file(std::string_view name, std::string_view content) {
  impl_->write_file("/proc/sys/kernel/" + std::string(name), content, 0644);
}

std::string Sandbox::host_path(std::string_view path) const {
  check_absolute(path);
  // Plain concatenation: links and ".." in path are not resolved.
  return impl_->host_dir + std::string(path);
}

}  // namespace vtest
