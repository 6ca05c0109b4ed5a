// A process killed at any moment while it rewrites the settings file leaves
// either the complete old or the complete new file, never anything else,
// with owner, group and mode intact.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>

#include <vlibc/keyvalue.h>

#include "tests/corelib/kv_temp_dir.h"
#include "sandbox/sandbox.h"

namespace {

constexpr const char *kConf = "/etc/vexainfo.conf";

// Removes the temporary files that killed writers left beside the target;
// returns how many there were (each one is a kill inside a rewrite).
int remove_leftovers() {
  int n = 0;
  DIR *d = ::opendir("/etc");
  if (!d) return -1;
  while (struct dirent *e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind("vexainfo.conf.", 0) == 0) {
      (void)::unlink(("/etc/" + name).c_str());
      ++n;
    }
  }
  ::closedir(d);
  return n;
}

TEST(KeyValueCrash, KilledWriterLeavesOldOrNewFile) {
  vtest::Sandbox sb;
  std::string lines;
  for (int i = 0; i < 60; ++i) lines += "key" + std::to_string(i) + "=\"value " + std::to_string(i) + "\"\n";
  // The two states differ in length, so a torn or partial file shows.
  const std::string old_content = lines + "state=\"old\"\n" + lines;
  const std::string new_content = lines + "state=\"the new and longer value\"\n" + lines;
  sb.write(kConf, old_content, 06750);
  sb.enter();
  ASSERT_EQ(::chown(kConf, 1001, 1002), 0);
  ASSERT_EQ(::chmod(kConf, 06750), 0);

  // Completed rewrites, counted by the children in shared memory.
  auto *done = static_cast<std::atomic<long> *>(::mmap(nullptr, sizeof(std::atomic<long>),
                                                       PROT_READ | PROT_WRITE,
                                                       MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(done, MAP_FAILED);
  new (done) std::atomic<long>(0);

  std::mt19937 rng(12345);
  // Each writer completes a random number of rewrites, then is killed at a
  // random moment within the following ones (one rewrite takes some 100 to
  // 200 microseconds here). Counting rewrites instead of sleeping a fixed
  // time keeps the test meaningful on a loaded machine.
  std::uniform_int_distribution<long> rewrites_before(1, 40);
  std::uniform_int_distribution<int> delay_us(0, 400);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int kills = 0;
  int inside_rewrite = 0;
  while ((kills < 100 || done->load() < 2000) && std::chrono::steady_clock::now() < until) {
    const long target = done->load() + rewrites_before(rng);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (bool flip = true;; flip = !flip) {
        if (VLIBCFileSetKeyValue(kConf, "state", flip ? "the new and longer value" : "old",
                                 "%s=\"%s\"\n") != 1) {
          ::_exit(1);
        }
        done->fetch_add(1);
      }
    }
    while (done->load() < target && std::chrono::steady_clock::now() < until) ::usleep(50);
    ::usleep(static_cast<useconds_t>(delay_us(rng)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed on its own, status " << status;
    ++kills;

    const std::string now = vtest::read_file(kConf);
    ASSERT_TRUE(now == old_content || now == new_content)
        << "after kill " << kills << " the file holds:\n" << now;
    struct stat st;
    ASSERT_EQ(::stat(kConf, &st), 0);
    ASSERT_EQ(st.st_mode & 07777, 06750u);
    ASSERT_EQ(st.st_uid, 1001u);
    ASSERT_EQ(st.st_gid, 1002u);
    const int left = remove_leftovers();
    ASSERT_GE(left, 0);
    inside_rewrite += left;
  }
  std::printf("%d kills (%d inside a rewrite), %ld completed rewrites\n", kills, inside_rewrite,
              done->load());
  EXPECT_GE(inside_rewrite, 1);  // the kills did hit the rewrite window
  ::munmap(done, sizeof(std::atomic<long>));
}

}  // namespace
