// Reading checksum lists: entries, samples and the "Vexacksum" trailer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bootmedia/boot_images.h"
#include "bootmedia/internal/cksum_list.h"
#include "tests/bootmedia/flash_fixture.h"
#include "sandbox/sandbox.h"

using namespace btest;

namespace {

// The listed files and checksum.vexa itself live in this directory.
constexpr const char *kDir = "/volume1/list";

class CksumList : public ::testing::Test {
 protected:
  // One file of each kind: a 5000-byte pattern, the 3-byte "abc", an empty file, a link to kernel,
  // a file in a subdirectory, a link to that subdirectory, and a file outside kDir for the ".."
  // case.
  void SetUp() override {
    sb_.install_appliance_tools();
    sb_.copy_in(vtest::build_dir() + "/tools/vexacksum", "/usr/local/bin/vexacksum");
    sb_.write(std::string(kDir) + "/kernel", pattern(5000, 31));
    sb_.write(std::string(kDir) + "/abc", "abc");
    sb_.write(std::string(kDir) + "/empty", "");
    sb_.symlink("kernel", std::string(kDir) + "/link");
    sb_.write(std::string(kDir) + "/sub/file", "in a directory");
    sb_.symlink("sub", std::string(kDir) + "/linkdir");
    sb_.write("/volume1/outside", "outside the list's directory");
    sb_.enter();
    // The FIFO is made with a direct mkfifo call, so this happens after enter().
    ASSERT_EQ(::mkfifo((std::string(kDir) + "/fifo").c_str(), 0644), 0);
  }

  // The list the tool writes for these files (entries, then the trailer).
  std::string tool_list(const std::vector<std::string> &files) {
    // The tool takes the directory, then names relative to it, and writes checksum.vexa into that
    // directory.
    std::vector<std::string> argv = {"/usr/local/bin/vexacksum", kDir};
    argv.insert(argv.end(), files.begin(), files.end());
    vtest::RunResult r = sb_.run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(std::string(kDir) + "/checksum.vexa");
  }

  // Overwrites checksum.vexa with list, then checks it under the boot rule. trailer_required
  // selects whether a missing trailer is an error.
  int verify(const std::string &list, int trailer_required) {
    write_file(std::string(kDir) + "/checksum.vexa", list);
    return VEXACksumVerify(kDir, trailer_required);
  }

  vtest::Sandbox sb_;
};

TEST_F(CksumList, ToolListsEveryKindOfFileAndTheyVerify) {
  // The expected lines show the field order: crc, size, name, a fourth number, sample. For abc
  // this reads "1219131554 3 abc 3 294", and 294 is 'a'+'b'+'c' = 97+98+99. Links and special
  // files get crc 0, and the link's size is 6, the length of "kernel".
  std::string list = tool_list({"abc", "empty", "fifo", "kernel", "link"});
  EXPECT_EQ(verify(list, 1), 0) << list;
  EXPECT_NE(list.find(" empty 0 1024\n"), std::string::npos) << list;
  EXPECT_NE(list.find("0 0 fifo 3 1023\n"), std::string::npos) << list;
  EXPECT_NE(list.find("0 6 link "), std::string::npos) << list;
}

TEST_F(CksumList, EntriesAndTrailers) {
  std::string entry = tool_list({"kernel"});
  // Keeps the first line only, i.e. the kernel entry with its newline.
  entry = entry.substr(0, entry.find('\n') + 1);  // without the trailer
  std::string full = tool_list({"abc", "kernel"});
  // The trailer starts at the first '#'. `two` is the abc and kernel entries before it.
  std::string trailer = full.substr(full.find('#'));
  std::string two = full.substr(0, full.find('#'));
  // A leading "1" changes the CRC digits while the entry stays well formed.
  std::string bad_crc = "1" + entry;
  // In the "trailer word misspelt" case, trailer.substr(0, 2) is "# ", "vexacksum" takes the place
  // of the nine letters at positions 2 to 10, and substr(11) restores the numbers. For the single
  // entry "1219131554 3 abc 3 294", the trailer used below is "# Vexacksum 3 3 294".
  struct Case {
    std::string name, list;
    int required, result;
  } cases[] = {
      {"one entry, no trailer", entry, 0, 0},
      {"no trailer where required", entry, 1, VEXA_CKSUM_ERR_TRAILER},
      {"with trailer", full, 1, 0},
      {"trailer with a wrong sum", two + "# Vexacksum 1 2 3\n", 0, VEXA_CKSUM_ERR_TRAILER},
      {"trailer word misspelt", two + trailer.substr(0, 2) + "vexacksum" + trailer.substr(11), 0,
       VEXA_CKSUM_ERR_TRAILER},
      {"lines after the trailer are not read", full + "garbage\n\n", 1, 0},
      {"empty line", entry + "\n" + two, 0, VEXA_CKSUM_ERR_FORMAT},
      {"empty line first", "\n" + full, 0, VEXA_CKSUM_ERR_FORMAT},
      {"missing field", "123 3 abc 3\n", 0, VEXA_CKSUM_ERR_FORMAT},
      {"wrong CRC", bad_crc, 0, VEXA_CKSUM_ERR_MISMATCH},
      {"wrong size", "1219131554 4 abc 3 294\n", 0, VEXA_CKSUM_ERR_MISMATCH},
      {"wrong sample", "1219131554 3 abc 3 295\n", 0, VEXA_CKSUM_ERR_MISMATCH},
      {"right values by hand", "1219131554 3 abc 3 294\n", 0, 0},
      {"missing file", "1219131554 3 nothing 3 294\n", 0, VEXA_CKSUM_ERR_STAT},
      {"only a trailer", "# Vexacksum 0 0 0\n", 0, VEXA_CKSUM_ERR_EMPTY},
      {"blanks and tabs around fields", " \t1219131554\t3  abc 3\t294\n", 0, 0},
      // A shell command hidden in a listed path is only ever a file name.
      {"shell characters", "1 1 ';touch${IFS}/tmp/pwned;' 1 1\n", 0, VEXA_CKSUM_ERR_STAT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verify(c.list, c.required), c.result) << c.list;
  }
  // The shell case made no file, so the listed name was never run as a command.
  EXPECT_NE(::access("/tmp/pwned", F_OK), 0);
  // An empty or null directory gives a nonzero code; a directory that does not exist gives
  // VEXA_CKSUM_ERR_OPEN.
  EXPECT_NE(VEXACksumVerify("", 0), 0);
  EXPECT_NE(VEXACksumVerify(nullptr, 0), 0);
  EXPECT_EQ(VEXACksumVerify("/volume1/none", 0), VEXA_CKSUM_ERR_OPEN);
}

// One reader, two rules: the boot partition's list takes links and special
// files and needs no trailer; the update's list needs its trailer and names
// regular files below its directory only, reached through no link.
TEST_F(CksumList, UpdateListNamesOnlyRegularFilesBelowItsDirectory) {
  // must_list makes the update's list fail with VEXA_CKSUM_ERR_EMPTY unless it has an entry for
  // kernel.
  const char *const kernel[] = {"kernel"};
  struct Case {
    const char *name;
    std::vector<std::string> files;  // listed by the tool
    int boot_rule, update_rule;
  } cases[] = {
      {"regular files", {"abc", "empty", "kernel"}, 0, 0},
      {"a file in a directory", {"kernel", "sub/file"}, 0, 0},
      {"a link", {"kernel", "link"}, 0, VEXA_CKSUM_ERR_KIND},
      {"a FIFO", {"kernel", "fifo"}, 0, VEXA_CKSUM_ERR_KIND},
      {"a file through a linked directory", {"kernel", "linkdir/file"}, 0, VEXA_CKSUM_ERR_KIND},
      {"a file outside, through ..", {"kernel", "../outside"}, 0, VEXA_CKSUM_ERR_KIND},
      {"a file that must be listed is not", {"abc"}, 0, VEXA_CKSUM_ERR_EMPTY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The tool's list has its trailer, so both rules read the same text and only their rules
    // differ.
    tool_list(c.files);
    EXPECT_EQ(VEXACksumVerify(kDir, 0), c.boot_rule);
    EXPECT_EQ(vexa::boot::verify_list(kDir, {.trailer_required = true,
                                             .regular_files_only = true,
                                             .must_list = kernel}),
              c.update_rule);
  }
  // Without its trailer the update's list is refused; the boot partition's is not.
  std::string list = tool_list({"kernel"});
  // Cuts the list at '#' to drop the trailer.
  write_file(std::string(kDir) + "/checksum.vexa", list.substr(0, list.find('#')));
  EXPECT_EQ(VEXACksumVerify(kDir, 0), 0);
  EXPECT_EQ(vexa::boot::verify_list(kDir, {.trailer_required = true, .regular_files_only = true}),
            VEXA_CKSUM_ERR_TRAILER);
  // The update's list itself is never read through a link.
  ASSERT_EQ(::rename((std::string(kDir) + "/checksum.vexa").c_str(), "/volume1/real.list"), 0);
  // checksum.vexa is now a link to a complete list. Even with trailer_required false the result is
  // ERR_OPEN, so the refusal comes from opening the list, not from checking its contents.
  ASSERT_EQ(::symlink("/volume1/real.list", (std::string(kDir) + "/checksum.vexa").c_str()), 0);
  EXPECT_EQ(vexa::boot::verify_list(kDir, {.trailer_required = false, .regular_files_only = true}),
            VEXA_CKSUM_ERR_OPEN);
}

// A list that does not verify says, in a line of its own, which file and
// what differs: the listed values and the file's.
TEST_F(CksumList, FailureNamesTheFileAndTheValues) {
  // Each expected line names the file by its full path, dir plus the listed name.
  const char *const kernel[] = {"kernel"};
  const std::string dir = kDir;
  struct Case {
    const char *name;
    std::string list;
    bool update_rule;
    std::string logged;
  } cases[] = {
      {"wrong CRC", "1219131555 3 abc 3 294\n", false,
       "checksum list: " + dir + "/abc does not match its entry: listed crc 1219131555 size 3 "
       "sample 294, file has crc 1219131554 size 3 sample 294"},
      {"wrong size", "1219131554 4 abc 3 294\n", false,
       "checksum list: " + dir + "/abc does not match its entry: listed crc 1219131554 size 4 "
       "sample 294, file has crc 1219131554 size 3 sample 294"},
      {"wrong sample", "1219131554 3 abc 3 295\n", false,
       "checksum list: " + dir + "/abc does not match its entry: listed crc 1219131554 size 3 "
       "sample 295, file has crc 1219131554 size 3 sample 294"},
      {"a file shorter than listed", "1219131554 5000 abc 5000 294\n", false,
       "checksum list: " + dir + "/abc does not match its entry: listed size 5000 offset 5000, "
       "file has size 3"},
      {"missing file", "1219131554 3 nothing 3 294\n", false,
       "checksum list: " + dir + "/nothing is listed but cannot be examined"},
      {"a link in the update's list", "0 6 link 6 6\n", true,
       "checksum list: " + dir + "/link is not a regular file below the list's directory"},
      {"an image the update's list leaves out", "1219131554 3 abc 3 294\n# Vexacksum 3 3 294\n",
       true, "checksum list: " + dir + "/checksum.vexa has no entry for kernel"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir + "/checksum.vexa", c.list);
    // Clears the log so that a match can only come from this case.
    sb_.clear_syslog();
    // The last two cases need the update's rules (regular files only, kernel required); the others
    // use the boot rule.
    if (c.update_rule) {
      EXPECT_NE(vexa::boot::verify_list(kDir, {.trailer_required = true,
                                               .regular_files_only = true,
                                               .must_list = kernel}),
                0);
    } else {
      EXPECT_NE(VEXACksumVerify(kDir, 0), 0);
    }
    EXPECT_TRUE(vtest::logged_containing(sb_, c.logged)) << c.logged;
  }
}

TEST_F(CksumList, SampleWindowStaysInsideTheFile) {
  // Outputs filled by VEXACksumSample: the window start, the sum of its bytes, and the file's
  // size.
  long long offset, sample, size;
  // A 3-byte file: every offset samples the 3 bytes at 0, the fourth counts 0.
  for (long long want : {0, 1, 2, 3}) {
    SCOPED_TRACE(want);
    // The second argument is the entry's fourth field, the window start plus the file size; want +
    // 3 asks for start want.
    ASSERT_EQ(VEXACksumSample("/volume1/list/abc", want + 3, &offset, &sample, &size), 0);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(sample, 'a' + 'b' + 'c');
    EXPECT_EQ(size, 3);
  }
  std::string kernel = read_file("/volume1/list/kernel");
  // Adds 4 bytes as unsigned values, the same window VEXACksumSample sums for a file this long.
  auto sum4 = [&](size_t at) {
    long long s = 0;
    for (size_t i = at; i < at + 4; ++i) s += static_cast<unsigned char>(kernel[i]);
    return s;
  };
  struct {
    long long asked, used;
  } windows[] = {{0, 0}, {100, 100}, {4996, 4996}, {4998, 4994}, {4999, 4995}};
  for (auto w : windows) {
    SCOPED_TRACE(w.asked);
    ASSERT_EQ(VEXACksumSample("/volume1/list/kernel", w.asked + 5000, &offset, &sample, &size), 0);
    EXPECT_EQ(offset, w.used);
    EXPECT_EQ(sample, sum4(static_cast<size_t>(w.used)));
  }
  EXPECT_EQ(VEXACksumSample("/volume1/list/kernel", 4999, &offset, &sample, &size),
            VEXA_CKSUM_ERR_SAMPLE);  // offset below 0
  ASSERT_EQ(VEXACksumSample("/volume1/list/link", 6 + 4, &offset, &sample, &size), 0);
  // For the 6-byte link, the field 6 + 4 gives start 4, and the sample is that 4.
  EXPECT_EQ(sample, 4);  // a link's sample is its offset
  // Unlike 4999, a field of -1 is accepted; the test only requires the start to fall inside the
  // file.
  ASSERT_EQ(VEXACksumSample("/volume1/list/kernel", -1, &offset, &sample, &size), 0);
  EXPECT_LT(offset, 5000);
  EXPECT_NE(VEXACksumSample("/volume1/list/none", 0, &offset, &sample, &size), 0);
}

}  // namespace
