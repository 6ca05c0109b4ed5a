// Crontab schedule entries of system jobs: lines written from records,
// records read from lines, replacing and removing, and the hang-up signal.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include <vexasched/schedule.h>
#include <vlibc/error.h>

#include "tests/scheduler/sched_fixture.h"

using schedtest::HupListener;
using schedtest::log_texts;
using schedtest::SchedRoot;

namespace {

// Builds a zeroed record, so every field not set here (runsPerDay among them) is 0. The command is
// cut to fit, and the last byte of the zeroed buffer stays the terminator.
VEXASCHEDULE rec(int wday, int start, int interval, int end, int minute, const char *cmd) {
  VEXASCHEDULE s{};
  s.wday = wday;
  s.hourStart = start;
  s.hourInterval = interval;
  s.hourEnd = end;
  s.minute = minute;
  std::strncpy(s.command, cmd, sizeof s.command - 1);
  return s;
}

// A crontab line as a case name: its fields joined by "_", other characters
// dropped ("30_2_root_usrbinjob").
std::string line_case_name(const char *line) {
  // Stops at the first newline. A run of tabs or spaces yields one "_", and separators before the
  // first kept character yield none.
  std::string name;
  for (const char *p = line; *p && *p != '\n'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      name += *p;
    } else if ((*p == '\t' || *p == ' ') && !name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  // gtest rejects empty parameter names, so a line with nothing alphanumeric is named "empty".
  return name.empty() ? "empty" : name;
}

// One round trip: the record handed to the writer and the exact line it must add to /etc/crontab.
struct LineCase {
  VEXASCHEDULE record;
  const char *line;
};

// gtest calls this to print a parameter in failure messages, so a case shows as its line's name
// instead of raw bytes.
void PrintTo(const LineCase &c, std::ostream *os) { *os << line_case_name(c.line); }

class CrontabLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CrontabLine, WrittenAndReadBack) {
  // The crontab already has lines, so the check below proves they are kept and the new line goes
  // after them.
  SchedRoot root("SHELL=/bin/sh\n# keep me\n");
  root.enter();
  const LineCase &c = GetParam();
  // Append flag 0 and no hang-up: the writer looks for a line of the command, finds none and adds
  // one.
  ASSERT_EQ(VEXAScheduleSetNoHup(&c.record, 0), 0);
  EXPECT_EQ(root.sb.read("/etc/crontab"), std::string("SHELL=/bin/sh\n# keep me\n") + c.line);
  VEXASCHEDULE back{};
  // 1 means a line was found. The lookup by "/usr/bin/job" also matches the line whose command
  // carries "--all".
  ASSERT_EQ(VEXAScheduleGet("/usr/bin/job", &back), 1);
  EXPECT_EQ(back.wday, c.record.wday);
  EXPECT_EQ(back.hourStart, c.record.hourStart);
  EXPECT_EQ(back.minute, c.record.minute);
  EXPECT_STREQ(back.command, "/usr/bin/job");  // the first word only
  struct stat st {};
  ASSERT_EQ(stat("/etc/crontab", &st), 0);
  // The fixture wrote the crontab with mode 0600; writing leaves it 0644.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_TRUE(log_texts(root.sb).empty());
}

// Bit 0 is Sunday. 127 (all seven bits) is written as "*", 0x2A as "1,3,5" and 0x41 as "0,6". With
// hourStart equal to hourEnd the hour field is one number, even with an interval of 4.
INSTANTIATE_TEST_SUITE_P(
    Records, CrontabLine,
    ::testing::Values(
        LineCase{rec(127, 2, 0, 2, 30, "/usr/bin/job"), "30\t2\t*\t*\t*\troot\t/usr/bin/job\n"},
        LineCase{rec(0x2A, 6, 3, 18, 0, "/usr/bin/job"),
                 "0\t6-18/3\t*\t*\t1,3,5\troot\t/usr/bin/job\n"},
        LineCase{rec(0x41, 7, 4, 7, 5, "/usr/bin/job --all"),
                 "5\t7\t*\t*\t0,6\troot\t/usr/bin/job --all\n"}),
    [](const auto &info) { return line_case_name(info.param.line); });

// runsPerDay is derived on reading: hours 6, 9, 12, 15 and 18 make 5 runs.
TEST(CrontabSchedule, RangeReadsBackWithRunsPerDay) {
  SchedRoot root("0\t6-18/3\t*\t*\t1,3,5\troot\t/usr/bin/job\n");
  root.enter();
  VEXASCHEDULE s{};
  ASSERT_EQ(VEXAScheduleGet("/usr/bin/job", &s), 1);
  EXPECT_EQ(s.wday, 0x2A);
  EXPECT_EQ(s.hourStart, 6);
  EXPECT_EQ(s.hourEnd, 18);
  EXPECT_EQ(s.hourInterval, 3);
  EXPECT_EQ(s.runsPerDay, 5);
}

// result is what the lookup must return. wday is checked only when result is 1, and log holds the
// exact syslog texts expected.
struct ReadCase {
  const char *line;
  int result;
  int wday;
  std::vector<std::string> log;
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << line_case_name(c.line); }

class CrontabRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CrontabRead, ParsesOrRefuses) {
  const ReadCase &c = GetParam();
  SchedRoot root(c.line);
  root.enter();
  VEXASCHEDULE s{};
  EXPECT_EQ(VEXAScheduleGet("/usr/bin/job", &s), c.result);
  // On a refusal the record's contents are not checked.
  if (c.result == 1) {
    EXPECT_EQ(s.wday, c.wday);
  }
  EXPECT_EQ(log_texts(root.sb), c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CrontabRead,
    ::testing::Values(
        // 7 is Sunday again: skipped without a message.
        ReadCase{"0\t1\t*\t*\t0,7\troot\t/usr/bin/job\n", 1, 1, {}},
        ReadCase{"0\t1\t*\t*\t1,8\troot\t/usr/bin/job\n", 1, 2,
                 {"VEXAScheduleGet(N): wday field exceeded. : 8"}},
        ReadCase{"0\t123\t*\t*\t*\troot\t/usr/bin/job\n", -1, 0,
                 {"VEXAScheduleGet(N): hour field format error. : 123"}},
        ReadCase{"0\t0-30/2\t*\t*\t*\troot\t/usr/bin/job\n", -1, 0,
                 {"VEXAScheduleGet(N): hour field exceeded. : "}},
        ReadCase{"# 0\t1\t*\t*\t*\troot\t/usr/bin/job\n", 0, 0, {}},
        ReadCase{"/usr/bin/job\n", -1, 0,
                 {"VEXAScheduleGet(N): wday or hours field from /etc/crontab is empty "}}),
    [](const auto &info) {
      // The commented line and the plain one would otherwise share a name.
      return (info.param.line[0] == '#' ? "comment_" : "") + line_case_name(info.param.line);
    });

// No line of the command gives 0, not -1, with ERR_NOT_FOUND recorded.
TEST(CrontabSchedule, NoLineRecordsNotFound) {
  SchedRoot root("0\t1\t*\t*\t*\troot\t/usr/bin/other\n");
  root.enter();
  VEXASCHEDULE s{};
  EXPECT_EQ(VEXAScheduleGet("/usr/bin/job", &s), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
}

// The command is 213 characters long. Its line is found and replaced in place, and the comment
// line after it stays.
TEST(CrontabSchedule, ReplacesTheLineOfItsCommandWhateverItsLength) {
  std::string long_cmd = "/usr/bin/job " + std::string(200, 'a');
  SchedRoot root("1\t1\t*\t*\t*\troot\t" + long_cmd + "\n# tail\n");
  root.enter();
  VEXASCHEDULE s = rec(127, 4, 0, 4, 0, long_cmd.c_str());
  ASSERT_EQ(VEXAScheduleSetNoHup(&s, 0), 0);
  EXPECT_EQ(root.sb.read("/etc/crontab"), "0\t4\t*\t*\t*\troot\t" + long_cmd + "\n# tail\n");
  // The append flag adds a second line without looking.
  ASSERT_EQ(VEXAScheduleSetNoHup(&s, 1), 0);
  EXPECT_EQ(root.sb.read("/etc/crontab"),
            "0\t4\t*\t*\t*\troot\t" + long_cmd + "\n# tail\n0\t4\t*\t*\t*\troot\t" + long_cmd + "\n");
}

TEST(CrontabSchedule, MissingCrontabIsTheLineReadErrorAndStaysMissing) {
  // Writing a line (no append flag) reads the crontab first: without one,
  // the read error is recorded and logged, and no crontab is created.
  SchedRoot root;
  (void)std::remove(root.sb.host_path("/etc/crontab").c_str());
  root.enter();
  VEXASCHEDULE s = rec(127, 4, 0, 4, 0, "/usr/bin/job");
  EXPECT_EQ(VEXAScheduleSetNoHup(&s, 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_FALSE(root.sb.exists("/etc/crontab"));
  EXPECT_EQ(log_texts(root.sb),
            (std::vector<std::string>{"crontab_update.cpp (N) Failed to get line in crontab (0x900)",
                                      "VEXAScheduleSetNoHup(N): fail to set the schedule to /etc/crontab"}));
}

// Each record breaks one rule: no weekday bit, hour 24, start after end, interval 24, minute 60.
TEST(CrontabSchedule, RefusesInvalidRecords) {
  const VEXASCHEDULE bad[] = {rec(0, 1, 0, 1, 0, "x"), rec(1, 24, 0, 24, 0, "x"),
                              rec(1, 5, 0, 4, 0, "x"), rec(1, 1, 24, 2, 0, "x"),
                              rec(1, 1, 0, 1, 60, "x")};
  SchedRoot root("");
  root.enter();
  for (const auto &s : bad) {
    EXPECT_EQ(VEXAScheduleSetNoHup(&s, 0), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  }
  // No refused record reaches the file, which stays empty.
  EXPECT_EQ(root.sb.read("/etc/crontab"), "");
  auto log = log_texts(root.sb);
  ASSERT_EQ(log.size(), 5u);
  // The third refusal (start 5 after end 4) logs its record's numbers and command.
  EXPECT_EQ(log[2], "VEXAScheduleSetNoHup(N): time or command error 5,0,0,4,x");
  // A null command and record are refused with -1 and ERR_BAD_PARAMETER as well.
  EXPECT_EQ(VEXAScheduleGet(nullptr, nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

// The fixture's other line must survive, and the mode is checked after a remove that found
// nothing.
TEST(CrontabSchedule, RemoveOfAMissingLineSucceedsAndStillSignals) {
  SchedRoot root("0\t1\t*\t*\t*\troot\t/usr/bin/other\n");
  root.enter();
  chmod("/etc/crontab", 0600);
  HupListener crond;
  // The NoHup variant must leave the listening child unsignalled. VEXAScheduleRemove then sends
  // the hang-up to the pid in /var/run/crond.pid.
  ASSERT_EQ(VEXAScheduleRemoveNoHup("/usr/bin/job"), 0);
  EXPECT_TRUE(crond.still_waiting());
  ASSERT_EQ(VEXAScheduleRemove("/usr/bin/job"), 0);
  EXPECT_TRUE(crond.got_hup());
  struct stat st {};
  ASSERT_EQ(stat("/etc/crontab", &st), 0);
  // Even with no line removed, the file is rewritten with mode 0644 over the 0600 set above.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(root.sb.read("/etc/crontab"), "0\t1\t*\t*\t*\troot\t/usr/bin/other\n");
}

// Both lines start with the command, and only the first one goes.
TEST(CrontabSchedule, RemovesTheFirstMatchingLine) {
  SchedRoot root("0\t1\t*\t*\t*\troot\t/usr/bin/job a\n0\t2\t*\t*\t*\troot\t/usr/bin/job b\n");
  root.enter();
  ASSERT_EQ(VEXAScheduleRemoveNoHup("/usr/bin/job"), 0);
  EXPECT_EQ(root.sb.read("/etc/crontab"), "0\t2\t*\t*\t*\troot\t/usr/bin/job b\n");
}

// No /var/run/crond.pid exists here, yet the signalling version still returns 0 and logs nothing.
TEST(CrontabSchedule, WithoutPidFileNoSignalAndSuccess) {
  SchedRoot root("");
  root.enter();
  VEXASCHEDULE s = rec(127, 1, 0, 1, 0, "/usr/bin/job");
  EXPECT_EQ(VEXAScheduleSet(&s, 1), 0);
  EXPECT_TRUE(log_texts(root.sb).empty());
}

}  // namespace
