// A simulated appliance for running the built `updater` end to end.
#include "tests/updater/appliance_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "tests/bootmedia/flash_fixture.h"
#include "tests/updater/seccomp_errno.h"

namespace updtest {
namespace {

void host_sh(const std::string &cmd) {
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("command failed: " + cmd);
}

std::string q(const std::string &s) { return "'" + s + "'"; }

// An ext2 image at the in-root path, filled from the in-root directory `from`.
std::string ext2_from(vtest::Sandbox &sb, const std::string &image, const std::string &from,
                      unsigned mib) {
  std::string host = make_image(sb, image, uint64_t{mib} << 20);
  host_sh("/usr/sbin/mke2fs -q -F -t ext2 -d " + q(sb.host_path(from)) + " " + q(host) +
          " >/dev/null 2>&1");
  return host;
}

// The update's checksum-list line of an image: CRC, size, name, offset field
// (sample offset 0 plus the size) and the sum of its first four bytes.
std::string checksum_line(vtest::Sandbox &sb, const std::string &path, const std::string &name,
                          const std::string &data) {
  std::string cmd = "cksum < " + q(sb.host_path(path));
  FILE *p = ::popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("cksum");
  unsigned long crc = 0, size = 0;
  int n = std::fscanf(p, "%lu %lu", &crc, &size);
  ::pclose(p);
  if (n != 2) throw std::runtime_error("cksum output");
  unsigned sample = 0;
  for (size_t i = 0; i < 4 && i < data.size(); ++i) sample += static_cast<unsigned char>(data[i]);
  return std::to_string(crc) + " " + std::to_string(size) + " " + name + " " +
         std::to_string(size) + " " + std::to_string(sample) + "\n";
}

// The trailer of a list's entry lines: "# Vexacksum" and the sums of the
// sizes, the offset fields and the samples.
std::string trailer(const std::string &entries) {
  unsigned long long size = 0, offset = 0, sample = 0;
  std::istringstream in(entries);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string crc, name;
    unsigned long long s = 0, o = 0, x = 0;
    fields >> crc >> s >> name >> o >> x;
    size += s;
    offset += o;
    sample += x;
  }
  return "# Vexacksum " + std::to_string(size) + " " + std::to_string(offset) + " " +
         std::to_string(sample) + "\n";
}

std::vector<btest::FlashPart> layout(Boot boot) {
  return boot == Boot::kJuniorFlash ? btest::junior_layout() : btest::standard_layout();
}

}  // namespace

Version newer_update() {
  Version v;
  v.minor = "1";
  v.phase = "2";
  v.build = "2300";
  return v;
}

Appliance::Appliance(Boot b, const Version &installed, uint64_t volumeKiB) : boot(b) {
  sb.install_appliance_tools();
  install_seccomp_errno(sb);
  if (!vtest::emulator().empty()) {
    // Under an emulator, system call 405 is another call of the ARM kernel:
    // it is answered as this machine's kernel does (ENOSYS), unless a test
    // runs the seccomp wrapper with an answer of its own.
    sb.set_emulator_env("VEXA_SYSCALL_ANSWER", "405 any " + std::to_string(ENOSYS));
  }
  write_installed(sb, installed, "", false);
  sb.mkdir("/initrd");
  // The system's settings folder, where the updater keeps its journal record.
  sb.mkdir("/usr/vexa/etc");
  sb.set_kernel_file("vexa_dyn_module", b == Boot::kBootPartition ? "1\n" : "0\n");
  sb.set_kernel_file("vexa_hw_version", b == Boot::kJuniorFlash ? "VX-100-j\n" : "VX-100-s\n");
  sb.set_kernel_file("vexa_install_flag", "0\n");
  // The disk: a resizable system partition of 530082 sectors (361431 KB usable).
  sb.write("/dev/hda", partition_table({{256, 530082, 0xfd}, {}, {1333332, 4000, 0x83}, {}}));
  // The installed system's partition, mounted at /tmpRoot for the migration copy.
  write_installed(sb, installed, "/var/lib/sysroot", false);
  systemDisk_ = ext2_from(sb, "/var/lib/images/sda1.img", "/var/lib/sysroot", 96);
  sb.attach_loop(systemDisk_, "/dev/sda1");
  mount_tmpfs(sb, "/volume1", volumeKiB);

  if (b == Boot::kBootPartition) {
    std::string old = "/var/lib/bootpart";
    sb.write(old + "/zImage", btest::pattern(300000, 1));
    sb.write(old + "/rd.bin", btest::pattern(500000, 2));
    sb.write(old + "/checksum.vexa",
             checksum_line(sb, old + "/zImage", "zImage", btest::pattern(300000, 1)) +
                 checksum_line(sb, old + "/rd.bin", "rd.bin", btest::pattern(500000, 2)));
    sb.attach_loop(ext2_from(sb, "/var/lib/images/vexaboot2.img", old, 16), "/dev/vexaboot2");
    sb.mkdir("/tmp/bootmnt");
  } else {
    auto parts = layout(b);
    // The FIS directory, on the last partition, is written by tools/mkfis, as
    // tools/mkappliance writes it (with fields the driver must keep as they are).
    std::string entries;
    for (size_t i = 0; i < parts.size(); ++i) {
      const btest::FlashPart &p = parts[i];
      entries += " " + q(p.name + ":" + std::to_string(p.base) + ":" + std::to_string(p.size) +
                         ":" + std::to_string(p.datalen));
      if (i + 1 < parts.size()) {
        std::string content(p.size, '\xFF');
        content.replace(0, p.datalen, btest::pattern(p.datalen, static_cast<unsigned>(i + 100)));
        sb.write(p.dev, content);
      }
      flashDevices.push_back(p.dev);
    }
    const btest::FlashPart &dir = parts.back();
    host_sh(q(vtest::source_dir() + "/tools/mkfis") +
            " --mem-base 0x8000 --entry-point 0x8000 --rest-byte 0xA5 " +
            q(sb.host_path(dir.dev)) + " " + std::to_string(dir.size) + entries);
  }
}

void Appliance::add_update(const Version &v) {
  const std::string dir = kUpdateDir;
  sb.mkdir(dir);
  sb.copy_in(vtest::build_dir() + "/updater/updater", dir + "/updater");
  write_update_version(sb, v, dir);

  // The root file system: a few files, among them the group-install tools.
  const std::string root = "/var/lib/newroot";
  sb.write(root + "/etc/hostname", "vexa\n");
  sb.write(root + "/sbin/lvm", "#!/bin/sh\n", 0755);
  sb.write(root + "/usr/vexa/bin/spacetool", "#!/bin/sh\n", 0755);
  sb.write(root + "/lib/modules/dm-mod.ko", std::string(4096, 'm'));
  sb.write(root + "/usr/lib/big.bin", btest::pattern(256 * 1024, 7));
  std::string tarHost = sb.host_path("/var/lib/hda1.tar");
  host_sh("tar -cf " + q(tarHost) + " -C " + q(sb.host_path(root)) + " etc sbin usr lib");
  host_sh("xz -c -1 " + q(tarHost) + " > " + q(sb.host_path(dir + "/hda1.tgz")));
  tar_ = sb.read("/var/lib/hda1.tar");

  sb.write(dir + "/packages/pkg1.spk", "package one");
  sb.write(dir + "/indexdb.tgz", "index database");

  if (boot == Boot::kBootPartition) {
    images = {{"zImage", btest::pattern(310000, 11)}, {"rd.bin", btest::pattern(520000, 12)}};
  } else {
    images = {{"zImage", btest::pattern(6 * btest::kBlock + 123, 11)},
              {"rd.bin", btest::pattern(7 * btest::kBlock, 12)}};
  }
  std::string list;
  for (const auto &[name, data] : images) {
    sb.write(dir + "/" + name, data);
    list += checksum_line(sb, dir + "/" + name, name, data);
  }
  if (boot == Boot::kBootPartition) sb.write(dir + "/checksum.vexa", list + trailer(list));
}

Outcome Appliance::run(const std::vector<std::string> &args, std::optional<BufferCall> buffer,
                       const std::string &cwd) {
  // The progress file is a FIFO here, so that every report can be read back
  // in order; the writer opens it read-write and never blocks.
  std::string fifo = sb.host_path("/tmp/update.progress");
  (void)::unlink(fifo.c_str());
  if (::mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) throw std::runtime_error("open fifo");

  std::vector<std::string> argv;
  if (buffer) {
    argv = {"/usr/bin/seccomp_errno", "405", buffer->arg < 0 ? "any" : std::to_string(buffer->arg),
            std::to_string(buffer->err)};
  }
  argv.push_back(std::string(kUpdateDir) + "/updater");
  argv.insert(argv.end(), args.begin(), args.end());
  vtest::RunOptions opt;
  opt.cwd = cwd;
  opt.env = env;
  opt.timeout = timeout;
  vtest::RunResult r = sb.run(argv, opt);

  Outcome o;
  o.status = r.status;
  o.out = r.out;
  std::string reports;
  char buf[4096];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) reports.append(buf, static_cast<size_t>(n));
  ::close(reader);
  static const std::regex report(R"(([APCR]):(-?\d+):      )");
  for (std::sregex_iterator it(reports.begin(), reports.end(), report), end; it != end; ++it) {
    o.progress.push_back((*it)[1].str() + ":" + (*it)[2].str());
  }
  if (sb.exists("/tmp/update.message")) o.message = sb.read("/tmp/update.message");
  if (sb.exists("/var/log/vexaupdate.log")) {
    static const std::regex stamp(R"((^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\t)");
    o.updateLog = std::regex_replace(sb.read("/var/log/vexaupdate.log"), stamp, "$1");
  }
  o.syslog = log_texts(sb);
  sb.clear_syslog();
  if (r.status != 0 && !r.err.empty()) std::fprintf(stderr, "updater stderr:\n%s\n", r.err.c_str());
  return o;
}

std::map<std::string, std::string> Appliance::flash() const {
  std::map<std::string, std::string> out;
  for (const std::string &dev : flashDevices) out[dev] = sb.read(dev);
  return out;
}

}  // namespace updtest
