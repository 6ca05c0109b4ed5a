// vexacksum: writes the checksum list "checksum.vexa" of a directory, as the
// boot-partition install reads it back.
//
//   vexacksum [--] DIR [PATH...]
//   vexacksum --help
//
// Lists the PATHs (relative to DIR), or every entry below DIR except
// directories and the list itself, and ends the list with the
// "# Vexacksum" trailer. The CRC is the POSIX CRC that `cksum` prints; the
// sample comes from VEXACksumSample, so devices, FIFOs and empty files get
// the same fixed values the reader expects.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bootmedia/boot_images.h"
#include "corelib/internal/file.h"

namespace {

// POSIX cksum: CRC-32 with polynomial 0x04C11DB7, most significant bit
// first, over the bytes and then the length (least significant byte first).
class PosixCrc {
 public:
  PosixCrc() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      table_[i] = c;
    }
  }
  void add(const unsigned char *p, size_t n) {
    for (size_t i = 0; i < n; ++i) crc_ = (crc_ << 8) ^ table_[((crc_ >> 24) ^ p[i]) & 0xFF];
    length_ += n;
  }
  uint32_t finish() {
    uint64_t len = length_;
    while (len) {
      unsigned char b = static_cast<unsigned char>(len & 0xFF);
      crc_ = (crc_ << 8) ^ table_[((crc_ >> 24) ^ b) & 0xFF];
      len >>= 8;
    }
    return ~crc_;
  }

 private:
  uint32_t table_[256];
  uint32_t crc_ = 0;
  uint64_t length_ = 0;
};

bool file_crc(const std::string &path, uint32_t &crc) {
  vexa::UniqueFile f(std::fopen(path.c_str(), "rbe"));
  if (!f) return false;
  PosixCrc c;
  std::vector<unsigned char> buf(1 << 16);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) c.add(buf.data(), n);
  bool ok = !std::ferror(f.get());
  (void)f.close();
  crc = c.finish();
  return ok;
}

constexpr const char *kUsage = "usage: vexacksum [--] DIR [PATH...]\n";

// A bad argument: the reason and the usage line on standard error.
int bad_argument(const std::string &why) {
  std::fprintf(stderr, "vexacksum: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  int first = 1;
  if (first < argc) {
    const std::string a = argv[first];
    if (a == "-h" || a == "--help") {
      std::printf("%s"
                  "Writes DIR/" VEXA_CKSUM_LIST ", the checksum list of DIR: one line per PATH\n"
                  "(relative to DIR), or per entry below DIR except directories and the list\n"
                  "itself, then the \"# " VEXA_CKSUM_TRAILER "\" trailer.\n",
                  kUsage);
      return 0;
    }
    if (a == "--") ++first;
    else if (a.size() > 1 && a[0] == '-') return bad_argument("unknown option '" + a + "'");
  }
  if (first >= argc) return bad_argument("no directory given");
  const std::string dir = argv[first];
  std::error_code dir_ec;
  if (!fs::is_directory(dir, dir_ec)) return bad_argument("'" + dir + "' is not a directory");
  std::vector<std::string> paths(argv + first + 1, argv + argc);
  if (paths.empty()) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
      std::string rel = it->path().lexically_relative(dir).generic_string();
      if (rel != VEXA_CKSUM_LIST) paths.push_back(rel);
    }
    if (ec) {
      std::fprintf(stderr, "vexacksum: cannot read %s: %s\n", dir.c_str(), ec.message().c_str());
      return 1;
    }
    std::sort(paths.begin(), paths.end());
  }

  std::string list;
  long long sum_size = 0, sum_offset = 0, sum_sample = 0;
  for (const std::string &rel : paths) {
    if (rel.empty() || rel.size() > 255 || rel.find_first_of(" \t\n") != std::string::npos) {
      std::fprintf(stderr, "vexacksum: %s: path cannot be listed\n", rel.c_str());
      return 1;
    }
    std::string full = dir + "/" + rel;
    long long offset, sample, size;
    if (VEXACksumSample(full.c_str(), -1, &offset, &sample, &size) != 0) {
      std::fprintf(stderr, "vexacksum: %s: cannot sample\n", full.c_str());
      return 1;
    }
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) return 1;
    std::string crc = "0";
    if (S_ISREG(st.st_mode)) {
      uint32_t c;
      if (!file_crc(full, c)) {
        std::fprintf(stderr, "vexacksum: %s: cannot read\n", full.c_str());
        return 1;
      }
      crc = std::to_string(c);
    }
    list += crc + " " + std::to_string(size) + " " + rel + " " + std::to_string(offset + size) +
            " " + std::to_string(sample) + "\n";
    sum_size += size;
    sum_offset += offset + size;
    sum_sample += sample;
  }
  list += "# " VEXA_CKSUM_TRAILER " " + std::to_string(sum_size) + " " +
          std::to_string(sum_offset) + " " + std::to_string(sum_sample) + "\n";

  std::string target = dir + "/" + VEXA_CKSUM_LIST;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << list;
  out.close();
  if (!out) {
    std::fprintf(stderr, "vexacksum: cannot write %s\n", target.c_str());
    return 1;
  }
  return 0;
}
