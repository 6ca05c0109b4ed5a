// Damaged update packages on a flash appliance: images that do not match the
// package's checksum list, a damaged list, VERSION sizes that overflow the
// space sums, and a flash directory torn by an interrupted run. Each is
// refused with its result before anything is written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/bootmedia/flash_fixture.h"
#include "tests/updater/appliance_fixture.h"

namespace {

using updtest::Appliance;
using updtest::Boot;

const std::string kDir = Appliance::kUpdateDir;

bool has(const std::vector<std::string> &lines, const std::string &text) {
  for (const auto &l : lines) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

// The package builder's list of the images, with its trailer.
void write_list(Appliance &a) {
  a.sb.copy_in(vtest::build_dir() + "/tools/vexacksum", "/usr/bin/vexacksum");
  ASSERT_EQ(a.sb.run({"vexacksum", kDir, "zImage", "rd.bin"}).status, 0);
}

void flip_byte(Appliance &a, const std::string &file, size_t at) {
  std::string data = a.sb.read(kDir + "/" + file);
  data[at] ^= 0x01;
  a.sb.write(kDir + "/" + file, data);
}

void replace_in(Appliance &a, const std::string &file, const std::string &from,
                const std::string &to) {
  std::string data = a.sb.read(kDir + "/" + file);
  size_t at = data.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  data.replace(at, from.size(), to);
  a.sb.write(kDir + "/" + file, data);
}

// The n-th FIS directory entry's flash_base and size set in /dev/mtd7.
void set_fis_entry(Appliance &a, int n, uint32_t base, uint32_t size) {
  std::string fis = a.sb.read("/dev/mtd7");
  std::memcpy(&fis[static_cast<size_t>(n) * 256 + 16], &base, 4);
  std::memcpy(&fis[static_cast<size_t>(n) * 256 + 24], &size, 4);
  a.sb.write("/dev/mtd7", fis);
}

struct Case {
  const char *name;
  std::function<void(Appliance &)> damage;
  int status;
  const char *stage;  // last progress report
  const char *line;   // a system-log line that names the cause
};

TEST(BadPackage, RefusedBeforeAnythingIsWritten) {
  constexpr uint32_t B = btest::kBlock;
  const Case cases[] = {
      {"list matches", [](Appliance &a) { write_list(a); }, 0, "R:0", nullptr},
      {"no list (written as it comes)", [](Appliance &) {}, 0, "R:0", nullptr},
      {"zImage with a flipped byte",
       [](Appliance &a) {
         write_list(a);
         flip_byte(a, "zImage", 1000);
       },
       19, "P:-19", "fail to verify the images against checksum.vexa"},
      {"rd.bin with a flipped last byte",
       [](Appliance &a) {
         write_list(a);
         flip_byte(a, "rd.bin", 7 * B - 1);
       },
       19, "P:-19", "the images do not verify against"},
      {"list without trailer",
       [](Appliance &a) {
         write_list(a);
         std::string list = a.sb.read(kDir + "/checksum.vexa");
         a.sb.write(kDir + "/checksum.vexa", list.substr(0, list.find('#')));
       },
       19, "P:-19", "(error 8)"},
      {"trailer with a wrong sum", [](Appliance &a) {
         write_list(a);
         replace_in(a, "checksum.vexa", "# Vexacksum ", "# Vexacksum 1");
       },
       19, "P:-19", "(error 8)"},
      {"empty line in the list",
       [](Appliance &a) {
         write_list(a);
         a.sb.write(kDir + "/checksum.vexa", "\n" + a.sb.read(kDir + "/checksum.vexa"));
       },
       19, "P:-19", "(error 3)"},
      {"list without the kernel",
       [](Appliance &a) {
         a.sb.copy_in(vtest::build_dir() + "/tools/vexacksum", "/usr/bin/vexacksum");
         ASSERT_EQ(a.sb.run({"vexacksum", kDir, "rd.bin"}).status, 0);
       },
       19, "P:-19", "(error 9)"},
      {"extractsize near INT64_MAX",
       [](Appliance &a) {
         updtest::Version v = updtest::newer_update();
         v.extractKB = 9223372036854775000;
         updtest::write_update_version(a.sb, v, kDir);
       },
       7, "A:-7", "sizes in [/volume1/upd@te/VERSION] out of range"},
      {"packageextractsize whose double overflows",
       [](Appliance &a) {
         updtest::Version v = updtest::newer_update();
         v.packageKB = 4611686018427387904;
         updtest::write_update_version(a.sb, v, kDir);
       },
       7, "A:-7", "out of range"},
      {"torn directory: zImage grown over rd.gz",
       [](Appliance &) {}, 18, "P:-18", "overlaps or precedes [zImage]"},
      {"torn directory: size not whole erase blocks",
       [](Appliance &) {}, 18, "P:-18", "is not a multiple of the erase block"},
      {"torn directory: entry beyond the flash",
       [](Appliance &) {}, 18, "P:-18", "lies outside the flash"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Appliance a(Boot::kStandardFlash);
    a.add_update(updtest::newer_update());
    c.damage(a);
    const std::string name = c.name;
    if (name == "torn directory: zImage grown over rd.gz") set_fis_entry(a, 1, 0x040000, 9 * B);
    if (name == "torn directory: size not whole erase blocks") set_fis_entry(a, 2, 0x0C0000, 8 * B - 256);
    if (name == "torn directory: entry beyond the flash") set_fis_entry(a, 3, 0x200000, 8 * B);
    auto before = a.flash();

    updtest::Outcome o = a.run();

    EXPECT_EQ(o.status, c.status);
    ASSERT_FALSE(o.progress.empty());
    EXPECT_EQ(o.progress.back(), c.stage);
    if (c.line) {
      EXPECT_TRUE(has(o.syslog, c.line)) << c.line;
      EXPECT_TRUE(btest::same_flash(a.flash(), before));  // nothing written
      EXPECT_FALSE(a.sb.exists(kDir + "/b@ckup"));
      EXPECT_FALSE(a.sb.exists("/volume1/VexaUpgrade.tar"));
    }
  }
}

}  // namespace
