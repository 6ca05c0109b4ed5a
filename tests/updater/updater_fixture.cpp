// Appliance fixtures shared by the update driver's tests.
#include "tests/updater/updater_fixture.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace updtest {

// Builds the files and disk images a simulated appliance needs: VERSION text for an installed
// system or an update, an MBR partition table, sparse and preallocated files, an ext2 image, a
// tmpfs mount, and a free-space query. Each helper first creates the path through the sandbox,
// then works on its host path with system calls, throwing std::runtime_error when one fails.
// version_lines serves both write_installed and write_update_version; only update mode adds unique
// (when not empty) and the three extract sizes.
std::string version_lines(const Version &v, bool update) {
  std::string s;
  auto add = [&](const char *key, const std::string &value) {
    s += std::string(key) + "=\"" + value + "\"\n";
  };
  if (update && !v.unique.empty()) add("unique", v.unique);
  add("majorversion", v.major);
  add("minorversion", v.minor);
  add("buildphase", v.phase);
  add("buildnumber", v.build);
  if (update) {
    add("extractsize", std::to_string(v.extractKB));
    add("packageextractsize", std::to_string(v.packageKB));
    add("indexdbextractsize", std::to_string(v.indexdbKB));
  }
  return s;
}

void write_installed(vtest::Sandbox &sb, const Version &v, std::string_view root, bool raid) {
  std::string r(root);
  // The installed model name goes into vexainfo.conf, so the installed VERSION is written without
  // it.
  sb.write(r + "/etc.defaults/vexainfo.conf",
           "unique=\"" + v.unique + "\"\nsupportraid=\"" + (raid ? "yes" : "no") + "\"\n");
  sb.write(r + "/etc.defaults/VERSION", version_lines(v, false));
}

void write_update_version(vtest::Sandbox &sb, const Version &v, std::string_view dir) {
  sb.write(std::string(dir) + "/VERSION", version_lines(v, true));
}

// Each 16-byte entry from offset 446 gets its type at byte 4, and its start and sector count
// little-endian at bytes 8 and 12; start 2048 gives 00 08 00 00. All other bytes stay zero.
std::string partition_table(const Partition (&parts)[4]) {
  std::string mbr(512, '\0');
  for (int i = 0; i < 4; ++i) {
    char *e = mbr.data() + 446 + 16 * i;
    e[4] = static_cast<char>(parts[i].type);
    for (int b = 0; b < 4; ++b) {
      e[8 + b] = static_cast<char>((parts[i].start >> (8 * b)) & 0xFF);
      e[12 + b] = static_cast<char>((parts[i].sectors >> (8 * b)) & 0xFF);
    }
  }
  mbr[510] = '\x55';
  mbr[511] = '\xAA';
  return mbr;
}

std::string make_image(vtest::Sandbox &sb, std::string_view path, uint64_t bytes) {
  sb.write(path, "");
  std::string host = sb.host_path(path);
  // Truncating the empty file gives a sparse file of exactly `bytes` that uses no space yet.
  if (::truncate(host.c_str(), static_cast<off_t>(bytes)) != 0) throw std::runtime_error("truncate");
  return host;
}

void fill(vtest::Sandbox &sb, std::string_view path, uint64_t bytes) {
  sb.write(path, "");
  std::string host = sb.host_path(path);
  int fd = ::open(host.c_str(), O_WRONLY | O_CLOEXEC);
  // posix_fallocate returns its error rather than setting errno, and reserves real blocks, so the
  // file takes up free space.
  int err = fd < 0 ? errno : ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
  if (fd >= 0) ::close(fd);
  if (err != 0) throw std::runtime_error("fallocate " + host);
}

std::string make_ext2(vtest::Sandbox &sb, std::string_view path, unsigned mib) {
  std::string host = make_image(sb, path, uint64_t{mib} << 20);
  std::string cmd = "/usr/sbin/mke2fs -q -F -t ext2 " + host + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("mke2fs");
  return host;
}

void mount_tmpfs(vtest::Sandbox &sb, std::string_view path, uint64_t kib, bool readOnly) {
  sb.mkdir(path);
  std::string host = sb.host_path(path);
  std::string opts = "size=" + std::to_string(kib) + "k";
  if (::mount("tmpfs", host.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, opts.c_str()) != 0)
    throw std::runtime_error("mount tmpfs " + host);
}

uint64_t avail_kib(vtest::Sandbox &sb, std::string_view path) {
  struct statfs sfs;
  // Inside an entered sandbox the path is already the real one. f_bavail counts blocks free to
  // unprivileged users: 1000 blocks of 4096 bytes give 4000 KiB.
  std::string host = sb.entered() ? std::string(path) : sb.host_path(path);
  if (::statfs(host.c_str(), &sfs) != 0) throw std::runtime_error("statfs " + host);
  return static_cast<uint64_t>(sfs.f_bavail) * sfs.f_bsize / 1024;
}

}  // namespace updtest
