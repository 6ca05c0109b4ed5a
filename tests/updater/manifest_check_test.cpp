// The manifest lines and names the check takes and refuses, on a small
// directory: what sha256sum writes is taken, anything else is refused with
// a reason that names the line or the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "corelib/internal/fd.h"
#include "updater/internal/update_signature.h"

namespace {

namespace fs = std::filesystem;

// The SHA-256 of "abc\n", and one of other bytes.
const std::string kAbc = "edeaaff3f1774ad2888673770c6d64097e391bc362d7d6fb34982ddf0efd18cb";
const std::string kX = "0ca45d2b3e4a2f6e9e58f6fd1ae12d76e9d3f8e0a0b5b6b5e7b6c1d6f7e8d9c0";

class ManifestCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/manifest_check.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ + "/packages");
    std::ofstream(dir_ + "/VERSION") << "abc\n";
    std::ofstream(dir_ + "/packages/p.spk") << "abc\n";
    fd_.reset(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string check(const std::string &manifest) { return updt::check_manifest(fd_.get(), manifest); }

  std::string dir_;
  vexa::UniqueFd fd_;
};

TEST_F(ManifestCheck, LinesAndNames) {
  const std::string good = kAbc + "  VERSION\n" + kAbc + "  packages/p.spk\n";
  struct Case {
    std::string manifest;
    std::string why;  // "" accepted, else a part of the reason
  } cases[] = {
      {good, ""},
      {kAbc + "  ./VERSION\n" + kAbc + " *packages/p.spk", ""},  // find's "./", binary marker, no last newline
      {kAbc + "  VERSION\n", "packages/p.spk is not listed"},
      {good + kAbc + "  indexdb.tgz\n", "indexdb.tgz is listed in manifest.sha256 but missing"},
      {good + kAbc + "  VERSION\n", "VERSION is listed twice"},
      {kX + "  VERSION\n" + kAbc + "  packages/p.spk\n", "VERSION does not match"},
      {"EDEAAFF3F1774AD2888673770C6D64097E391BC362D7D6FB34982DDF0EFD18CB  VERSION\n" + kAbc +
           "  packages/p.spk\n",
       "line 1 of manifest.sha256"},
      {kAbc + " VERSION\n", "line 1 of manifest.sha256"},
      {good + kAbc + "  ../etc/shadow\n", "line 3 of manifest.sha256"},
      {good + kAbc + "  /etc/shadow\n", "line 3 of manifest.sha256"},
      {good + kAbc + "  packages//p.spk\n", "line 3 of manifest.sha256"},
      {good + "\n", "line 3 of manifest.sha256"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.manifest);
    std::string why = check(c.manifest);
    if (c.why.empty()) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
}

TEST_F(ManifestCheck, OnlyRegularFilesAndDirectories) {
  const std::string good = kAbc + "  VERSION\n" + kAbc + "  packages/p.spk\n";
  // The manifest, its signature and the updater's saves are not the package's.
  std::ofstream(dir_ + "/manifest.sha256") << good;
  std::ofstream(dir_ + "/manifest.sha256.minisig") << "sig\n";
  fs::create_directories(dir_ + "/b@ckup");
  std::ofstream(dir_ + "/b@ckup/mtd_zImage") << "saved\n";
  EXPECT_EQ(check(good), "");
  // A link is never followed, listed or not.
  fs::create_symlink("/etc/hostname", dir_ + "/zImage");
  EXPECT_NE(check(good).find("zImage is not a regular file"), std::string::npos);
  fs::remove(dir_ + "/zImage");
  fs::remove(dir_ + "/packages/p.spk");
  fs::create_symlink(dir_ + "/VERSION", dir_ + "/packages/p.spk");
  EXPECT_NE(check(good).find("packages/p.spk is not a regular file"), std::string::npos);
}

}  // namespace
