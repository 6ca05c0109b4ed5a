// The progress file, the update log and the shell command runner.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>

#include "corelib/internal/fd.h"
#include "sandbox/sandbox.h"
#include "updater/execute.h"
#include "updater/report.h"

namespace {

// Called at every pause of this process (usleep is wrapped for this test
// program by the linker, see tests/updater/CMakeLists.txt): a test acts at
// the moment the code under test waits before trying again.
std::function<void()> on_pause;

}  // namespace

extern "C" int __real_usleep(useconds_t us);
extern "C" int __wrap_usleep(useconds_t us) {
  if (on_pause) on_pause();
  return __real_usleep(us);
}

namespace {

TEST(Progress, OverwritesInPlaceWithoutTruncating) {
  vtest::Sandbox sb;
  sb.enter();
  EXPECT_EQ(UPDTProgressWrite('P', 100), 0);  // created by the first report
  EXPECT_EQ(sb.read(UPDT_PROGRESS_FILE), "P:100:      ");
  EXPECT_EQ(UPDTProgressWrite('C', 0), 0);
  EXPECT_EQ(sb.read(UPDT_PROGRESS_FILE), "C:0:        ");
  EXPECT_EQ(UPDTProgressWrite('C', -26), 0);
  EXPECT_EQ(sb.read(UPDT_PROGRESS_FILE), "C:-26:      ");
  // Bytes of a longer foreign content stay behind the report.
  sb.write(UPDT_PROGRESS_FILE, "0123456789ABCDEFGHIJ");
  EXPECT_EQ(UPDTProgressWrite('R', 0), 0);
  EXPECT_EQ(sb.read(UPDT_PROGRESS_FILE), "R:0:      ABCDEFGHIJ");
}

TEST(Progress, LockHeldTooLongLeavesTheReport) {
  vtest::Sandbox sb;
  sb.enter();
  ASSERT_EQ(UPDTProgressWrite('A', 10), 0);
  // flock conflicts between open file descriptions, also within one process.
  vexa::UniqueFd reader(::open(UPDT_PROGRESS_FILE, O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(reader);
  ASSERT_EQ(::flock(reader.get(), LOCK_SH), 0);
  EXPECT_EQ(UPDTProgressWrite('A', 100), UPDT_WRITE_LOCK);
  EXPECT_EQ(UPDTFileWriteLocked(UPDT_PROGRESS_FILE, "X", 0), UPDT_WRITE_LOCK);
  EXPECT_EQ(sb.read(UPDT_PROGRESS_FILE), "A:10:      ");
}

// A reader that lets go within the writer's retries is waited for: the
// reader lets go when the writer, refused once, pauses before its next try.
TEST(Progress, ShortLockIsWaitedFor) {
  vtest::Sandbox sb;
  sb.enter();
  ASSERT_EQ(UPDTProgressWrite('A', 10), 0);
  vexa::UniqueFd reader(::open(UPDT_PROGRESS_FILE, O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(reader.get(), LOCK_SH), 0);
  int pauses = 0;
  on_pause = [&] {
    if (++pauses == 1) (void)::flock(reader.get(), LOCK_UN);
  };
  EXPECT_EQ(UPDTProgressWrite('P', 0), 0);
  on_pause = nullptr;
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(sb.read(UPDT_PROGRESS_FILE), "P:0:       ");
}

TEST(UpdateLog, EmptiedOnlyAboveTheLimit) {
  struct Case {
    size_t size;
    bool emptied;
  };
  vtest::Sandbox sb;
  sb.enter();
  for (Case c : {Case{10001, true}, Case{10000, false}, Case{20, false}}) {
    SCOPED_TRACE(c.size);
    sb.write(UPDT_LOG_FILE, std::string(c.size, 'x'));
    UPDTLogReset();
    EXPECT_EQ(sb.read(UPDT_LOG_FILE).size(), c.emptied ? 0u : c.size);
  }
}

TEST(UpdateLog, MissingLogStaysMissing) {
  vtest::Sandbox sb;
  sb.enter();
  UPDTLogReset();
  EXPECT_FALSE(sb.exists(UPDT_LOG_FILE));
  UPDTLogAppend(nullptr);
  EXPECT_FALSE(sb.exists(UPDT_LOG_FILE));
}

TEST(UpdateLog, AppendsTimeStampedLines) {
  vtest::Sandbox sb;
  sb.enter();
  UPDTLogAppend("Start of the update...");
  UPDTLogAppend("100% %s %n");  // the text is data, not a format
  std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\t)");
  std::string log = sb.read(UPDT_LOG_FILE);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, line));
  EXPECT_EQ(m.position(0), 0);
  std::string stripped = std::regex_replace(log, line, "");
  EXPECT_EQ(stripped, "Start of the update...\n100% %s %n\n");
}

TEST(Execute, ExitStatusDecides) {
  vtest::Sandbox sb;
  sb.enter();
  EXPECT_EQ(UPDTExecute(nullptr), -1);
  EXPECT_EQ(UPDTExecute("exit 0"), 0);
  EXPECT_TRUE(sb.syslog().empty());
  EXPECT_EQ(UPDTExecute("exit 3"), -1);
  auto lines = sb.syslog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      lines[0].text,
      std::regex(R"(execute\.cpp:\d+ UPDTExecute\(\d+\): failed to execute cmd=\[exit 3\], ret = 3)")))
      << lines[0].text;
}

// A command line whose shell ends by a signal did not run to its end (the
// out-of-memory killer, or a small shell that runs its last command in its
// own process and loses it): a decompression cut short must not count as done.
TEST(Execute, ShellEndedBySignalFails) {
  vtest::Sandbox sb;
  sb.enter();
  EXPECT_EQ(UPDTExecute("echo part > /tmp/out; kill -KILL $$; echo rest >> /tmp/out"), -1);
  EXPECT_EQ(UPDTExecute("kill -TERM $$"), -1);
  auto lines = sb.syslog();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0].text, std::regex(R"(execute\.cpp:\d+ UPDTExecute\(\d+\): )"
                                                        R"(failed to execute cmd=\[.*\], ret = 137)")))
      << lines[0].text;
  EXPECT_TRUE(std::regex_match(lines[1].text, std::regex(R"(execute\.cpp:\d+ UPDTExecute\(\d+\): )"
                                                        R"(failed to execute cmd=\[kill -TERM \$\$\], ret = 143)")))
      << lines[1].text;
}

}  // namespace
