// Damaged update packages: images that do not match the package's checksum
// list, a damaged list, a root-file-system archive damaged after it was
// listed, an image that is a link, VERSION sizes that overflow the space
// sums, and a flash directory torn by an interrupted run. Each is refused
// with its result before anything is written, by one rule on both boot media
// (flash partitions and the boot partition).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/bootmedia/flash_fixture.h"
#include "tests/updater/appliance_fixture.h"
#include "sandbox/logged.h"

namespace {

using vtest::logged_containing;

using updtest::Appliance;
using updtest::Boot;

// Every path the helpers below build lies under the update directory of the sandbox.
const std::string kDir = Appliance::kUpdateDir;

// The package builder's list (images, archive, VERSION), with its trailer.
void write_list(Appliance &a, std::vector<std::string> files = {"zImage", "rd.bin", "hda1.tgz",
                                                                "VERSION"}) {
  // The list is made inside the sandbox by the same tool a package build uses, copied in from the
  // host build.
  a.sb.copy_in(vtest::build_dir() + "/tools/vexacksum", "/usr/bin/vexacksum");
  // The tool's arguments are the update directory and then the files to list, so the default call
  // runs "vexacksum /volume1/upd@te zImage rd.bin hda1.tgz VERSION".
  files.insert(files.begin(), {"vexacksum", kDir});
  // An ASSERT in a void helper returns only from the helper, so a failed list build fails the case
  // while the caller goes on.
  ASSERT_EQ(a.sb.run(files).status, 0);
}

// Stands for /etc/shadow.
constexpr const char *kSecret = "/etc/secret.hashes";

// zImage is a link to a file outside the update, its list made to match.
void image_is_a_link(Appliance &a, bool listed) {
  // The target gets content, so the link resolves to a readable file outside the update directory.
  a.sb.write(kSecret, "root:$6$salt$hash:19000:0:99999:7:::\n");
  std::string image = a.sb.host_path(kDir + "/zImage");
  // The real image is removed first so the link can take its name.
  ASSERT_EQ(::unlink(image.c_str()), 0);
  a.sb.symlink(kSecret, kDir + "/zImage");
  // With listed, the list is rebuilt over the link so every sum matches and only the file type can
  // cause the refusal; otherwise the list is deleted, and a missing list is not an error here.
  if (listed) {
    write_list(a);
  } else {
    (void)::unlink(a.sb.host_path(kDir + "/checksum.vexa").c_str());
  }
}

// XOR with 0x01 changes one bit, so the size stays and only the sum differs; at must be below the
// file's size.
void flip_byte(Appliance &a, const std::string &file, size_t at) {
  std::string data = a.sb.read(kDir + "/" + file);
  data[at] ^= 0x01;
  a.sb.write(kDir + "/" + file, data);
}

// Only the first occurrence is replaced; text that is not found fails the case and prints what was
// searched for.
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
  // Entries are 256 bytes each, with flash_base at offset 16 and size at offset 24, copied in host
  // byte order; for n = 1 the base goes to bytes 272..275 and the size to 280..283.
  std::string fis = a.sb.read("/dev/mtd7");
  std::memcpy(&fis[static_cast<size_t>(n) * 256 + 16], &base, 4);
  std::memcpy(&fis[static_cast<size_t>(n) * 256 + 24], &size, 4);
  a.sb.write("/dev/mtd7", fis);
}

// Bit flags: kBoth is kFlash | kBootPartition, so c.media & m tells whether a case runs on the
// medium under test.
enum Media { kFlash = 1, kBootPartition = 2, kBoth = 3 };

// A case without a line is a success case, and the log checks and the nothing-written checks are
// skipped for it.
struct Case {
  const char *name;
  std::function<void(Appliance &)> damage;
  int status;
  const char *stage;  // last progress report
  const char *line;   // a system-log line that names the cause
  // A case that names no medium runs only on flash: the VERSION-size cases and the torn-directory
  // cases.
  Media media = kFlash;
  const char *detail = nullptr;  // a further line: the file and what differs
};

void refused_before_anything_is_written(Media m) {
  constexpr uint32_t B = btest::kBlock;
  // The first two cases succeed and end at "R:0", with a matching list or with no list at all.
  const Case cases[] = {
      {"list matches", [](Appliance &a) { write_list(a); }, 0, "R:0", nullptr, kBoth},
      {"no list (written as it comes)", [](Appliance &) {}, 0, "R:0", nullptr},
      {"zImage with a flipped byte",
       [](Appliance &a) {
         write_list(a);
         flip_byte(a, "zImage", 1000);
       },
       19, "P:-19", "fail to verify the images against checksum.vexa", kBoth,
       "checksum list: /volume1/upd@te/zImage does not match its entry: listed crc "},
      {"rd.bin with a flipped last byte",
       [](Appliance &a) {
         write_list(a);
         // The last byte is taken from the update's own image size, so the sum must cover the file
         // to its end.
         flip_byte(a, "rd.bin", a.images["rd.bin"].size() - 1);
       },
       19, "P:-19", "the update does not verify against", kBoth,
       "checksum list: /volume1/upd@te/rd.bin does not match its entry: listed crc "},
      {"list without trailer",
       [](Appliance &a) {
         write_list(a);
         // The trailer starts at the first '#'; everything before it is kept. Without a '#', npos
         // would keep the whole list.
         std::string list = a.sb.read(kDir + "/checksum.vexa");
         a.sb.write(kDir + "/checksum.vexa", list.substr(0, list.find('#')));
       },
       19, "P:-19", "(error 8)", kBoth},
      {"trailer with a wrong sum", [](Appliance &a) {
         write_list(a);
         // Inserting a digit after the trailer's prefix keeps its form but changes the sum it
         // records.
         replace_in(a, "checksum.vexa", "# Vexacksum ", "# Vexacksum 1");
       },
       19, "P:-19", "(error 8)", kBoth},
      {"empty line in the list",
       [](Appliance &a) {
         write_list(a);
         // A leading newline makes the first line of the list empty.
         a.sb.write(kDir + "/checksum.vexa", "\n" + a.sb.read(kDir + "/checksum.vexa"));
       },
       19, "P:-19", "(error 3)", kBoth},
      {"list without the kernel", [](Appliance &a) { write_list(a, {"rd.bin", "hda1.tgz"}); }, 19,
       "P:-19", "(error 9)", kBoth, "checksum.vexa has no entry for zImage"},
      {"archive cut short after it was listed",
       [](Appliance &a) {
         write_list(a);
         // The archive is halved after its entry was written, so its size no longer matches the
         // listed size.
         std::string archive = a.sb.read(kDir + "/hda1.tgz");
         a.sb.write(kDir + "/hda1.tgz", archive.substr(0, archive.size() / 2));
       },
       19, "P:-19", "the update does not verify against", kBoth,
       "checksum list: /volume1/upd@te/hda1.tgz does not match its entry: listed size "},
      {"zImage a link to a file outside, listed", [](Appliance &a) { image_is_a_link(a, true); },
       19, "P:-19", "/volume1/upd@te/zImage is not a regular file, nothing is written", kBoth},
      {"zImage a link to a file outside, no list", [](Appliance &a) { image_is_a_link(a, false); },
       19, "P:-19", "/volume1/upd@te/zImage is not a regular file, nothing is written", kBoth},
      {"extractsize near INT64_MAX",
       [](Appliance &a) {
         updtest::Version v = updtest::newer_update();
         // The value is 807 below INT64_MAX; it is refused in stage A with 7 before any space sum
         // is used.
         v.extractKB = 9223372036854775000;
         updtest::write_update_version(a.sb, v, kDir);
       },
       7, "A:-7", "sizes in [/volume1/upd@te/VERSION] out of range"},
      {"packageextractsize whose double overflows",
       [](Appliance &a) {
         updtest::Version v = updtest::newer_update();
         // This is 2^62; doubling it gives 2^63, one past INT64_MAX.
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
    {
      // Cases for the other medium are skipped; every remaining case gets a fresh appliance, so no
      // damage carries over.
      if (!(c.media & m)) continue;
      SCOPED_TRACE(std::string(c.name) + (m == kFlash ? " (flash)" : " (boot partition)"));
      Appliance a(m == kFlash ? Boot::kStandardFlash : Boot::kBootPartition);
      a.add_update(updtest::newer_update());
      c.damage(a);
      const std::string name = c.name;
      // The torn-directory cases damage nothing through their lambda; the directory is changed
      // here, after damage() and before the snapshot, selected by the case name.
      if (name == "torn directory: zImage grown over rd.gz") set_fis_entry(a, 1, 0x040000, 9 * B);
      // 8 * B - 256 leaves the entry's size 256 bytes short of a whole number of erase blocks.
      if (name == "torn directory: size not whole erase blocks") set_fis_entry(a, 2, 0x0C0000, 8 * B - 256);
      if (name == "torn directory: entry beyond the flash") set_fis_entry(a, 3, 0x200000, 8 * B);
      // The snapshots are taken after the damage, so only what the run writes can make them
      // differ.
      auto before = a.flash();
      const std::string bootImage = "/var/lib/images/vexaboot2.img";
      // Only the boot-partition runs read the image; on flash the compared value stays empty.
      const std::string bootBefore = m == kBootPartition ? a.sb.read(bootImage) : "";

      updtest::Outcome o = a.run();

      EXPECT_EQ(o.status, c.status);
      // A run with no progress report leaves the whole function, skipping the remaining cases.
      ASSERT_FALSE(o.progress.empty());
      EXPECT_EQ(o.progress.back(), c.stage);
      // Only refused cases check that nothing was written, since the success cases do write.
      if (c.line) {
        EXPECT_TRUE(logged_containing(o.syslog, c.line)) << c.line << "\n" << ::testing::PrintToString(o.syslog);
        if (c.detail) {
          EXPECT_TRUE(logged_containing(o.syslog, c.detail))
              << c.detail << "\n" << ::testing::PrintToString(o.syslog);
        }
        // Nothing written: neither the boot media nor a saved copy nor the volume.
        if (m == kFlash) {
          EXPECT_TRUE(btest::same_flash(a.flash(), before));
        } else {
          EXPECT_TRUE(a.sb.read(bootImage) == bootBefore) << "the boot partition changed";
          EXPECT_FALSE(a.sb.exists("/volume1/vexab@ckup"));
        }
        // Neither the saved partitions nor the staged root archive may exist, whether it was
        // unpacked to .tar or moved to .tar.gz.
        EXPECT_FALSE(a.sb.exists(kDir + "/b@ckup"));
        EXPECT_FALSE(a.sb.exists("/volume1/VexaUpgrade.tar"));
        EXPECT_FALSE(a.sb.exists("/volume1/VexaUpgrade.tar.gz"));
      }
    }
  }
}

TEST(BadPackage, RefusedBeforeAnythingIsWrittenOnFlash) { refused_before_anything_is_written(kFlash); }

TEST(BadPackage, RefusedBeforeAnythingIsWrittenOnTheBootPartition) {
  refused_before_anything_is_written(kBootPartition);
}

}  // namespace
