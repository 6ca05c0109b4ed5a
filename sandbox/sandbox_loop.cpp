// Loop devices for real file-system images inside the root.
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sandbox/sandbox_impl.h"

namespace vtest {

std::string Sandbox::attach_loop(const std::string &host_image, std::string_view dev_path) {
  auto &im = *impl_;
  std::string rel = host_image;
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  Fd image(::openat(im.host_root.get(), rel.c_str(), O_RDWR | O_CLOEXEC));
  if (!image) fail_errno("open " + host_image);
  Fd ctl(::openat(im.host_root.get(), "dev/loop-control", O_RDWR | O_CLOEXEC));
  if (!ctl) fail_errno("open /dev/loop-control");

  // Another process may take the same free device first: then ask again.
  for (int attempt = 0; attempt < 64; ++attempt) {
    int nr = ::ioctl(ctl.get(), LOOP_CTL_GET_FREE);
    if (nr < 0) fail_errno("LOOP_CTL_GET_FREE");
    std::string dev = "/dev/loop" + std::to_string(nr);
    Fd loop(::openat(im.host_root.get(), dev.c_str() + 1, O_RDWR | O_CLOEXEC));
    if (!loop) {
      // The node may be missing in a minimal /dev: make a private one.
      std::string node = im.base_dir + "/loop" + std::to_string(nr);
      (void)::mknod(node.c_str(), S_IFBLK | 0600, makedev(7, nr));
      loop = Fd(::open(node.c_str(), O_RDWR | O_CLOEXEC));
      if (!loop) fail_errno("open " + dev);
    }
    loop_config cfg{};
    cfg.fd = static_cast<__u32>(image.get());
    cfg.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    std::strncpy(reinterpret_cast<char *>(cfg.info.lo_file_name), host_image.c_str(),
                 LO_NAME_SIZE - 1);
    if (::ioctl(loop.get(), LOOP_CONFIGURE, &cfg) != 0) {
      if (errno == EBUSY) continue;
      fail_errno("LOOP_CONFIGURE " + dev);
    }
    struct stat st{};
    if (::fstat(loop.get(), &st) != 0) fail_errno("stat " + dev);
    auto [parent, name] = split_parent(dev_path);
    im.mkdirs(parent, 0755);
    Fd dir = im.open_in_root(parent, O_PATH | O_DIRECTORY);
    if (!dir) fail_errno("open " + parent);
    (void)::unlinkat(dir.get(), name.c_str(), 0);
    if (::mknodat(dir.get(), name.c_str(), S_IFBLK | 0660, st.st_rdev) != 0)
      fail_errno("mknod " + std::string(dev_path));
    im.loops.push_back({std::move(loop), dev});
    return dev;
  }
  fail("no free loop device");
}

void Sandbox::Impl::release_loops() noexcept {
  // Auto-clear detaches each device once its last user (a mount) is gone.
  for (auto &l : loops) {
    (void)::ioctl(l.fd.get(), LOOP_CLR_FD, 0);
    l.fd.reset();
  }
  loops.clear();
}

}  // namespace vtest
