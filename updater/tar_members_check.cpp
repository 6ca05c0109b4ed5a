// Reading the member list of a tar archive (ustar, GNU long names, pax
// headers) before anything of it is unpacked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "updater/internal/tar_members.h"

namespace updt {
namespace {

// Headers and member data both come in 512-byte blocks; data is padded to a whole block.
constexpr size_t kBlock = 512;
using Block = std::array<unsigned char, kBlock>;

// A numeric header field: octal digits (blanks and NULs around them), or
// base-256 when the first byte has its high bit set.
bool field_number(const unsigned char *p, size_t n, uint64_t &out) {
  out = 0;
  if (p[0] & 0x80) {
    // Only a lead byte of exactly 0x80 is taken; any other high-bit lead byte fails.
    if (p[0] != 0x80) return false;  // negative or beyond 64 bits
    for (size_t i = 1; i < n; ++i) {
      // A value with its top byte set would lose bits in the next shift, so it fails first.
      if (out >> 56) return false;
      out = (out << 8) | p[i];
    }
    return true;
  }
  size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  bool digits = false;
  for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) {
    // Values of 2^60 or more are refused before multiplying, so out * 8 + 7 stays within 64 bits.
    if (out >> 60) return false;
    out = out * 8 + static_cast<uint64_t>(p[i] - '0');
    digits = true;
  }
  // After the digits only blanks or NULs may follow; "0000644\0" reads as 420, "06x4" fails.
  for (; i < n; ++i) {
    if (p[i] != ' ' && p[i] != '\0') return false;
  }
  // A field with no digits counts as 0 only when it starts with NUL; a field of blanks alone
  // fails.
  return digits || p[0] == '\0';
}

std::string field_text(const unsigned char *p, size_t n) {
  // The text stops at the first NUL or after n bytes, so a field filled to its end needs no
  // terminator.
  return std::string(reinterpret_cast<const char *>(p), ::strnlen(reinterpret_cast<const char *>(p), n));
}

bool checksum_ok(const Block &b) {
  uint64_t stored;
  if (!field_number(&b[148], 8, stored)) return false;
  uint64_t sum = 0;
  // The checksum field itself counts as eight blanks (256 in all), and bytes are added as unsigned
  // values.
  for (size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : b[i];
  return sum == stored;
}

bool zero_block(const Block &b) {
  for (unsigned char c : b) {
    if (c) return false;
  }
  return true;
}

bool read_block(int fd, Block &b) {
  size_t got = 0;
  // Repeats short reads; end of file or an error before 512 bytes fails.
  while (got < kBlock) {
    ssize_t n = ::read(fd, b.data() + got, kBlock - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The data of a header record (long name, pax header), at most 1 MiB.
bool read_data(int fd, uint64_t size, std::string &out) {
  // Limits the data kept in memory to 1 MiB.
  if (size > (uint64_t{1} << 20)) return false;
  out.clear();
  Block b;
  for (uint64_t left = size; left > 0;) {
    if (!read_block(fd, b)) return false;
    // The padding of the last block is read but not kept.
    size_t take = left < kBlock ? static_cast<size_t>(left) : kBlock;
    out.append(reinterpret_cast<const char *>(b.data()), take);
    left -= take;
  }
  return true;
}

// The "path" and "size" records of a pax header ("<len> <key>=<value>\n").
bool pax_records(std::string_view data, std::string &path, bool &has_path, uint64_t &size,
                 bool &has_size) {
  // The length counts the whole record, digits, blank and newline included: "12 path=a/b\n" is 12
  // bytes and gives rec "path=a/b".
  while (!data.empty()) {
    size_t blank = data.find(' ');
    if (blank == std::string_view::npos) return false;
    size_t len = 0;
    for (char c : data.substr(0, blank)) {
      // Once len passes the data size the record cannot fit, so accumulation stops before it can
      // wrap.
      if (c < '0' || c > '9' || len > data.size()) return false;
      len = len * 10 + static_cast<size_t>(c - '0');
    }
    if (len <= blank + 1 || len > data.size() || data[len - 1] != '\n') return false;
    std::string_view rec = data.substr(blank + 1, len - blank - 2);
    data.remove_prefix(len);
    size_t eq = rec.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view key = rec.substr(0, eq), value = rec.substr(eq + 1);
    // Other keys are ignored; a later record of the same key replaces an earlier one.
    if (key == "path") {
      path = std::string(value);
      has_path = true;
    } else if (key == "size") {
      size = 0;
      // At most 19 digits keeps the value under 2^64.
      if (value.empty() || value.size() > 19) return false;
      for (char c : value) {
        if (c < '0' || c > '9') return false;
        size = size * 10 + static_cast<uint64_t>(c - '0');
      }
      has_size = true;
    }
  }
  return true;
}

// The name as tar compares it: no leading "/" or "./", no empty or "."
// components, no trailing "/". False when a component is "..".
bool normalize(std::string_view name, std::string &out) {
  // For example "./usr//bin/" gives "usr/bin", and "/" gives an empty name with true.
  out.clear();
  while (!name.empty()) {
    size_t slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    name.remove_prefix(slash == std::string_view::npos ? name.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    if (!out.empty()) out += '/';
    out += part;
  }
  return true;
}

bool selected(const std::string &member, std::span<const char *const> names) {
  for (const char *n : names) {
    std::string want;
    // Null names, names with "..", and names that normalize to empty such as "/" or "." select
    // nothing.
    if (!n || !normalize(n, want) || want.empty()) continue;
    // Matches the name itself or anything under it: "etc" selects "etc/passwd" but not "etcetera".
    if (member == want ||
        (member.size() > want.size() && member.compare(0, want.size(), want) == 0 &&
         member[want.size()] == '/')) {
      return true;
    }
  }
  return false;
}

// Overrides read from 'L' and 'x' headers are held here until the next member header, which uses
// and then clears them.
bool scan(int fd, const char *archive, std::span<const char *const> names) {
  std::string long_name, pax_path;
  bool has_long = false, has_pax_path = false, has_pax_size = false;
  uint64_t pax_size = 0;
  Block b;
  for (;;) {
    if (!read_block(fd, b)) {
      VEXA_LOG("%s: the archive ends inside its member list", archive);
      return false;
    }
    // The first all-zero block ends the scan; nothing after it is read.
    if (zero_block(b)) return true;  // the end of the archive
    if (!checksum_ok(b)) {
      VEXA_LOG("%s: damaged tar header", archive);
      return false;
    }
    uint64_t size;
    if (!field_number(&b[124], 12, size)) {
      VEXA_LOG("%s: damaged tar header", archive);
      return false;
    }
    const char type = static_cast<char>(b[156]);
    // 'L' carries a long name, 'x' a pax header for the next member, 'g' a global pax header;
    // read_data consumes their data, so no seek follows.
    if (type == 'L' || type == 'x' || type == 'g') {
      std::string data;
      if (!read_data(fd, size, data)) {
        VEXA_LOG("%s: damaged tar header", archive);
        return false;
      }
      if (type == 'L') {
        long_name = field_text(reinterpret_cast<const unsigned char *>(data.data()), data.size());
        has_long = true;
        continue;
      }
      std::string path;
      bool has_path = false, has_size = false;
      uint64_t psize = 0;
      // A global pax header that sets path or size is refused.
      if (!pax_records(data, path, has_path, psize, has_size) || (type == 'g' && (has_path || has_size))) {
        VEXA_LOG("%s: unusable pax header", archive);
        return false;
      }
      if (type == 'x') {
        if (has_path) pax_path = path, has_pax_path = true;
        if (has_size) pax_size = psize, has_pax_size = true;
      }
      continue;
    }
    std::string name;
    // A pax path wins over a long name, which wins over the header's own name fields.
    if (has_pax_path) {
      name = pax_path;
    } else if (has_long) {
      name = long_name;
    } else {
      name = field_text(&b[0], 100);
      // POSIX ustar keeps the leading directories in the prefix field.
      if (std::memcmp(&b[257], "ustar\0", 6) == 0 && b[345] != '\0') {
        // Prefix and name are joined with "/".
        name = field_text(&b[345], 155) + "/" + name;
      }
    }
    // A pax size replaces the header's size, which decides how much data is skipped below.
    if (has_pax_size) size = pax_size;
    // The overrides apply to this member only.
    has_long = has_pax_path = has_pax_size = false;

    uint64_t mode;
    std::string member;
    // A name with a ".." component stops the scan whether or not it is selected.
    const bool dotdot = !normalize(name, member);
    if (dotdot || selected(member, names)) {
      // Selected members must be regular ('0', NUL or '7') or directories ('5'), with a readable
      // mode and no set-user-ID or set-group-ID bit.
      const bool regular = type == '0' || type == '\0' || type == '7';
      if (dotdot || !(regular || type == '5') || !field_number(&b[100], 8, mode) ||
          (mode & (S_ISUID | S_ISGID)) != 0) {
        VEXA_LOG("%s: member [%s] (type '%c') is not unpacked: not a plain file or directory",
                 archive, name.c_str(), type ? type : '0');
        return false;
      }
    }
    // Directories, links and devices carry no data (except in broken archives).
    const uint64_t blocks = (size + kBlock - 1) / kBlock;
    // Data is skipped in whole blocks: a size of 1000 skips 2 blocks, 1024 bytes.
    if (blocks > 0 && ::lseek(fd, static_cast<off_t>(blocks * kBlock), SEEK_CUR) < 0) {
      VEXA_LOG("%s: the archive cannot be read [%m]", archive);
      return false;
    }
  }
}

}  // namespace

// True when the archive opens, reads cleanly up to its end block, and every selected member passes
// the checks in scan; O_NOFOLLOW refuses a path whose last component is a symbolic link.
bool members_safe(const char *archive, std::span<const char *const> names) {
  vexa::UniqueFd fd(::open(archive, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) {
    VEXA_LOG("fail to open %s [%m]", archive);
    return false;
  }
  return scan(fd.get(), archive, names);
}

}  // namespace updt
