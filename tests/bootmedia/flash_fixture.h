// Simulated NOR flash appliances for the boot-media tests: partition files
// at /dev/mtdN inside the sandbox, the FIS directory on the last one, an
// update directory with images, and helpers to compare flash contents.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bootmedia/mtd.h"
#include "bootmedia/patch_info.h"
#include "sandbox/sandbox.h"
#include "tests/bootmedia/boot_context.h"
#include "sandbox/logged.h"
#include "sandbox/read_file.h"

namespace btest {

inline constexpr uint32_t kBlock = VEXA_FLASH_ERASE_BLOCK;
inline const std::string kUpdateDir = "/volume1/upd@te";

struct FlashPart {
  std::string name;
  std::string dev;
  uint32_t base;
  uint32_t size;
  uint32_t datalen;
};

inline void write_file(const std::string &path, const std::string &data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  ASSERT_TRUE(out.good()) << path;
}

using vtest::read_file;

// Deterministic bytes that differ per seed (and are never all 0xFF).
inline std::string pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u ^ (seed * 2654435761u);
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x & 0x7F);
  }
  return s;
}

// The standard appliance: 8 partitions, FIS directory on /dev/mtd7.
inline std::vector<FlashPart> standard_layout() {
  return {
      {"RedBoot", "/dev/mtd0", 0x000000, 4 * kBlock, 3 * kBlock + 100},
      {"zImage", "/dev/mtd1", 0x040000, 8 * kBlock, 5 * kBlock + 7},
      {"rd.gz", "/dev/mtd2", 0x0C0000, 8 * kBlock, 6 * kBlock},
      {"AllLib.tgz", "/dev/mtd3", 0x140000, 8 * kBlock, 3 * kBlock},
      {"vendor", "/dev/mtd4", 0x1C0000, 2 * kBlock, 1000},
      {"vexacfg", "/dev/mtd5", 0x1E0000, 2 * kBlock, 2000},
      {"RedBoot Config", "/dev/mtd6", 0x200000, 1 * kBlock, 4096},
      {"FIS Directory", "/dev/mtd7", 0x210000, 1 * kBlock, 4096},
  };
}

// The junior appliance: 6 partitions, FIS directory on /dev/mtd5.
inline std::vector<FlashPart> junior_layout() {
  return {
      {"RedBoot", "/dev/mtd0", 0x000000, 4 * kBlock, 3 * kBlock + 100},
      {"zImage", "/dev/mtd1", 0x040000, 8 * kBlock, 5 * kBlock + 7},
      {"rd.gz", "/dev/mtd2", 0x0C0000, 8 * kBlock, 6 * kBlock},
      {"vendor", "/dev/mtd3", 0x140000, 2 * kBlock, 1000},
      {"RedBoot Config", "/dev/mtd4", 0x160000, 1 * kBlock, 4096},
      {"FIS Directory", "/dev/mtd5", 0x170000, 1 * kBlock, 4096},
  };
}

inline VEXA_FIS_DESC fis_entry(const FlashPart &p) {
  VEXA_FIS_DESC d;
  std::memset(&d, 0, sizeof d);
  std::memcpy(d.name, p.name.data(), std::min(p.name.size(), sizeof d.name));  // zero-padded
  d.flash_base = p.base;
  d.mem_base = 0x8000;
  d.size = p.size;
  d.entry_point = 0x8000;
  d.data_length = p.datalen;
  std::memset(d.rest, 0xA5, sizeof d.rest);
  return d;
}

// Writes every partition file (content then erased bytes) and the FIS
// directory into the last partition. Call inside the entered sandbox.
inline void make_flash(const std::vector<FlashPart> &parts) {
  vtest::apply_boot_context();  // the boot media work with the test's context
  for (size_t i = 0; i < parts.size(); ++i) {
    const FlashPart &p = parts[i];
    std::string content(p.size, '\xFF');
    if (i + 1 == parts.size()) {
      for (size_t j = 0; j < parts.size(); ++j) {
        VEXA_FIS_DESC d = fis_entry(parts[j]);
        std::memcpy(&content[j * sizeof d], &d, sizeof d);
      }
    } else {
      content.replace(0, p.datalen, pattern(p.datalen, static_cast<unsigned>(i + 100)));
    }
    write_file(p.dev, content);
  }
}

// Every partition file's bytes, by device.
inline std::map<std::string, std::string> snapshot(const std::vector<FlashPart> &parts) {
  std::map<std::string, std::string> out;
  for (const FlashPart &p : parts) out[p.dev] = read_file(p.dev);
  return out;
}

// Byte equality that reports the first difference instead of printing megabytes.
inline ::testing::AssertionResult same_bytes(const std::string &got, const std::string &want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size()
                                       << ", first difference at offset " << i;
}

inline ::testing::AssertionResult same_flash(const std::map<std::string, std::string> &got,
                                             const std::map<std::string, std::string> &want) {
  for (const auto &[dev, bytes] : want) {
    auto it = got.find(dev);
    if (it == got.end()) return ::testing::AssertionFailure() << dev << " missing";
    if (auto r = same_bytes(it->second, bytes); !r) return r << " on " << dev;
  }
  return ::testing::AssertionSuccess();
}

// The FIS directory as the driver reads it: counting call, then the buffer.
inline std::vector<VEXA_FIS_DESC> read_fis(const char *dev) {
  int bytes = 0;
  int n = VEXAMTDGetPartitionInfo(dev, nullptr, 0, &bytes);
  EXPECT_GT(n, 0);
  if (n <= 0) return {};
  std::vector<VEXA_FIS_DESC> entries(static_cast<size_t>(n));
  EXPECT_EQ(VEXAMTDGetPartitionInfo(dev, entries.data(), bytes, &bytes), n);
  return entries;
}

// The update directory with the given image files; it becomes the working directory.
inline void make_update(const std::map<std::string, std::string> &files) {
  ASSERT_EQ(::system(("mkdir -p '" + kUpdateDir + "'").c_str()), 0);
  for (const auto &[name, data] : files) write_file(kUpdateDir + "/" + name, data);
  ASSERT_EQ(::chdir(kUpdateDir.c_str()), 0);
  vtest::set_update_dir(kUpdateDir);
}

using vtest::logged_containing;
using vtest::logged_ending;

// Names of entries in /tmp (of the entered sandbox) that begin with `stem`.
inline std::vector<std::string> tmp_entries(const std::string &stem) {
  std::vector<std::string> out;
  if (DIR *d = ::opendir("/tmp")) {
    while (dirent *e = ::readdir(d)) {
      if (std::string(e->d_name).rfind(stem, 0) == 0) out.push_back(e->d_name);
    }
    ::closedir(d);
  }
  return out;
}

inline int count_logged(vtest::Sandbox &sb, const std::string &tail) {
  int n = 0;
  for (const vtest::SyslogLine &l : sb.syslog()) {
    if (l.text.size() >= tail.size() &&
        l.text.compare(l.text.size() - tail.size(), tail.size(), tail) == 0) {
      ++n;
    }
  }
  return n;
}

}  // namespace btest
