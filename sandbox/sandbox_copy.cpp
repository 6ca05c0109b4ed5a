// Copies between the host and the root: single files, whole trees in and
// out, and the appliance's stand-in tools.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>

#include "sandbox/sandbox_impl.h"

namespace vtest {

namespace {

// Reads in 64 KiB chunks until end of file, retrying any read or write interrupted by a signal;
// any other error throws through fail_errno with `what` naming the source.
void copy_fd(int in, int out, const std::string &what) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_errno("read " + what);
    if (n == 0) return;
    // A write may take fewer bytes than asked, so off advances until all n bytes of this chunk are
    // written.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) fail_errno("write " + what);
      off += w;
    }
  }
}

// Opens a host path, also after enter(): relative to the host's "/".
Fd open_host(int host_root, const std::string &host_path, int flags) {
  // Leading slashes are stripped so openat resolves from host_root rather than from the current
  // root, which is the appliance after enter(): "/usr/bin/cksum" becomes "usr/bin/cksum", and "/"
  // or "" becomes ".".
  const size_t start = host_path.find_first_not_of('/');
  const std::string rel = start == std::string::npos ? "." : host_path.substr(start);
  return Fd(::openat(host_root, rel.c_str(), flags | O_CLOEXEC));
}

}  // namespace

void Sandbox::copy_in(const std::string &host_path, std::string_view path, mode_t mode) {
  Fd in = open_host(impl_->host_root.get(), host_path, O_RDONLY);
  if (!in) fail_errno("open " + host_path);
  auto [parent, name] = split_parent(path);
  impl_->mkdirs(parent, 0755);
  // O_TRUNC makes a repeated copy_in replace an existing file's content rather than append to it.
  Fd out = impl_->open_in_root(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (!out) fail_errno("create " + std::string(path));
  copy_fd(in.get(), out.get(), host_path);
  // The mode given to open applies only when the file is newly created and is masked by the umask,
  // so fchmod sets the exact mode either way.
  if (::fchmod(out.get(), mode) != 0) fail_errno("chmod " + std::string(path));
}

void Sandbox::copy_tree_in(const std::string &host_dir, std::string_view path) {
  Fd src = open_host(impl_->host_root.get(), host_dir, O_RDONLY | O_DIRECTORY);
  if (!src) fail_errno("open " + host_dir);
  impl_->mkdirs(path, 0755);
  // A destination of "/" becomes the empty string, so children are built as "/name" rather than
  // "//name".
  impl_->copy_tree_in(src.get(), std::string(path) == "/" ? std::string() : std::string(path),
                      host_dir);
}

void Sandbox::Impl::copy_tree_in(int src_dir, const std::string &dest, const std::string &what) {
  // closedir closes the descriptor it holds, so it gets a dup and src_dir stays owned by the
  // caller's Fd.
  DIR *d = ::fdopendir(::dup(src_dir));
  if (!d) fail_errno("opendir " + what);
  std::unique_ptr<DIR, int (*)(DIR *)> guard(d, ::closedir);
  while (dirent *e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string to = dest + "/" + name;
    struct stat st{};
    // AT_SYMLINK_NOFOLLOW makes links copy as links. Entries that are not directories, symlinks or
    // regular files (devices, FIFOs, sockets) fall through every branch and are skipped.
    if (::fstatat(src_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      fail_errno("stat " + what + "/" + name);
    if (S_ISDIR(st.st_mode)) {
      mkdirs(to, st.st_mode & 07777);
      Fd sub(::openat(src_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub) fail_errno("open " + what + "/" + name);
      copy_tree_in(sub.get(), to, what + "/" + name);
      // The directory's own mode is applied only after its contents are copied, so a read-only
      // source mode such as 0555 cannot block creating its entries. A failure here is ignored.
      Fd dd = open_in_root(to, O_RDONLY | O_DIRECTORY);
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

// In this direction, entries that cannot be stat'ed, read or opened in the root are skipped, while
// failures to create on the host throw.
void Sandbox::Impl::copy_tree_out(int src_dir, const std::string &dest) {
  Fd to_dir = open_host(host_root.get(), dest, O_RDONLY | O_DIRECTORY);
  if (!to_dir) {
    // mkdir -p on the host side, relative to the host's "/" (works after enter() too).
    std::string rel = dest;
    while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    // Creates each prefix in turn with mode 0755: "a/b/c" gives "a", then "a/b", then "a/b/c" when
    // pos reaches npos. An existing directory (EEXIST) is accepted.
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
      // The earlier unlink together with O_EXCL and O_NOFOLLOW means an existing host file or
      // symlink at this name is replaced, not written through.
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
  // One byte is held back for a terminator. A failed or empty read falls back to the source tree.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    // Keeps the trailing slash: "PREFIX/bin/vexa-sandbox" becomes "PREFIX/bin/", and the check
    // then looks at "PREFIX/bin/../share/vexa/appliance-root".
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
  // Copying into "/" puts each tool at its relative path inside the root.
  copy_tree_in(tools, "/");
  // Stand-ins that wrap the host tool of the same path (the appliance's cksum
  // takes an option GNU cksum rejects) call the host's original kept here.
  for (std::string tool : {"/usr/bin/cksum"}) {
    if (open_host(impl_->host_root.get(), tool, O_PATH)) {
      // substr from the last slash gives "/cksum", so the host's binary lands at
      // /usr/libexec/vexa-host/cksum with copy_in's default mode 0755.
      copy_in(tool, "/usr/libexec/vexa-host" + tool.substr(tool.rfind('/')));
    }
  }
}

}  // namespace vtest
