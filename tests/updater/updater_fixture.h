// Appliance fixtures shared by the update driver's tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sandbox/logged.h"
#include "sandbox/sandbox.h"

namespace updtest {

// A version record as the system's VERSION files hold it.
struct Version {
  std::string unique = "vexa_armada";
  std::string major = "4";
  std::string minor = "0";
  std::string phase = "1";
  std::string build = "2198";
  int64_t extractKB = 1024;
  int64_t packageKB = 0;
  int64_t indexdbKB = 0;
};

// /etc.defaults/vexainfo.conf and /etc.defaults/VERSION below `root`.
void write_installed(vtest::Sandbox &sb, const Version &v, std::string_view root = "",
                     bool raid = false);
// VERSION of an update in `dir`.
void write_update_version(vtest::Sandbox &sb, const Version &v,
                          std::string_view dir = "/volume1/upd@te");
// The lines of VERSION as the files hold them (a key with an empty name is skipped).
std::string version_lines(const Version &v, bool update);

// An MS-DOS partition table image of one sector with up to four entries
// (start sector, sector count, type id), for the partition-table tool.
struct Partition {
  uint32_t start = 0;
  uint32_t sectors = 0;
  uint8_t type = 0;
};
std::string partition_table(const Partition (&parts)[4]);

// A sparse host file of `bytes` bytes at the in-root path (before enter()).
std::string make_image(vtest::Sandbox &sb, std::string_view path, uint64_t bytes);
// A file of `bytes` allocated bytes at the in-root path (before enter()).
void fill(vtest::Sandbox &sb, std::string_view path, uint64_t bytes);
// An empty ext2 file system image of `mib` MiB at the in-root path, returns its host path.
std::string make_ext2(vtest::Sandbox &sb, std::string_view path, unsigned mib);

// Captured syslog texts without their "unit:line " prefix.
using vtest::log_texts;

// A small tmpfs of `kib` KiB mounted at the in-root path (the volume's free space).
void mount_tmpfs(vtest::Sandbox &sb, std::string_view path, uint64_t kib, bool readOnly = false);
// Available KiB of the file system at the in-root path (before enter()).
uint64_t avail_kib(vtest::Sandbox &sb, std::string_view path);

}  // namespace updtest
