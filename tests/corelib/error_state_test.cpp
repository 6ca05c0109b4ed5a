/*
 * Tests the library's recorded error state, which is a code plus an optional source file and line,
 * and the helpers that log it to syslog or append text to a log file. Within each test, a failing
 * argument check or library call records code, file and line. The logging macros then format that
 * same state into the line they write. Tests that inspect syslog or files enter a vtest::Sandbox
 * first and read its captured output afterwards.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "corelib/internal/diag.h"
#include "sandbox/sandbox.h"

namespace {

// Returns -1 through the logged pointer check when szFile is null, which gives exactly one syslog
// line and ERR_BAD_PARAMETER.
int failing_check(const char *szFile) {
  VEXA_CHECK_PTR_LOG(szFile, -1);
  return 0;
}

// Fails the logged condition for any cbValue of 0 or below; the second macro argument is the value
// printed in brackets, so -3 shows as =[-3].
int failing_count(int cbValue) {
  VEXA_CHECK_LOG(0 < cbValue, cbValue, -1);
  return 0;
}

TEST(ErrorState, StartsEmptyAndSurvivesSuccess) {
  EXPECT_EQ(VLIBCErrGet(), 0);
  EXPECT_EQ(VLIBCErrGetLine(), 0);
  EXPECT_EQ(VLIBCErrGetFile(), nullptr);

  // VLIBCErrSetEx stores code, file and line together, whereas VLIBCErrSet below stores only the
  // code and resets the file to null and the line to 0.
  VLIBCErrSetEx(ERR_NOT_FOUND, "somewhere.cpp", 42);
  EXPECT_EQ(VLIBCErrLogSet("/dev/null", "ok"), 0);  // a success changes nothing
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  EXPECT_STREQ(VLIBCErrGetFile(), "somewhere.cpp");
  EXPECT_EQ(VLIBCErrGetLine(), 42);

  VLIBCErrSet(ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCErrGetFile(), nullptr);
  EXPECT_EQ(VLIBCErrGetLine(), 0);
}

TEST(ErrorState, LoggedArgumentCheckWritesOneLine) {
  vtest::Sandbox sb;
  sb.enter();
  EXPECT_EQ(failing_check(nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_STREQ(VLIBCErrGetFile(), "error_state_test.cpp");
  // Kept so the expected text can use the exact line the check recorded instead of a hard-coded
  // number.
  const int line = VLIBCErrGetLine();
  EXPECT_EQ(failing_count(-3), -1);

  auto lines = sb.syslog();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].priority, LOG_ERR);
  // The line is file:line, the checked expression as text and its value in brackets; the null
  // comparison appears in its expanded form.
  EXPECT_EQ(lines[0].text, "error_state_test.cpp:" + std::to_string(line) +
                               " Invaild Argument (((void *)0) != szFile)=[0]");
  EXPECT_NE(lines[1].text.find(" Invaild Argument (0 < cbValue)=[-3]"), std::string::npos);
}

TEST(ErrorState, DiagnosticLineCarriesTheState) {
  vtest::Sandbox sb;
  sb.enter();
  VLIBCErrSetEx(ERR_FILE_OPEN, "file_lock.cpp", 7);
  // Each line ends with the current state in brackets: the code in hex, then the file:line where
  // it was recorded.
  VEXA_LOG_STATE("VLIBCFileLock failed.");
  VLIBCErrSet(ERR_GENERAL);
  VEXA_LOG_STATE("no file %s", "recorded");
  auto lines = sb.syslog();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].text.find(" VLIBCFileLock failed.[0x0900 file_lock.cpp:7]"), std::string::npos);
  EXPECT_NE(lines[1].text.find(" no file recorded[0x8000 :0]"), std::string::npos);
}

TEST(ErrorLog, AppendsLinesVerbatimAndClears) {
  vtest::Sandbox sb;
  sb.enter();
  const char *log = "/var/log/diag.log";
  // The text is written as given, with percent signs left alone, and each call appends one
  // newline-terminated line.
  ASSERT_EQ(VLIBCErrLogSet(log, "100% done %s %d"), 0);
  ASSERT_EQ(VLIBCErrLogSet(log, "second"), 0);
  EXPECT_EQ(sb.read(log), "100% done %s %d\nsecond\n");

  // Clearing truncates to empty instead of deleting, creates a missing file, and accepts a null
  // path.
  VLIBCErrLogClear(log);
  EXPECT_TRUE(sb.exists(log));
  EXPECT_EQ(sb.read(log), "");
  VLIBCErrLogClear("/var/log/new.log");
  EXPECT_EQ(sb.read("/var/log/new.log"), "");
  VLIBCErrLogClear(nullptr);
}

TEST(ErrorLog, Failures) {
  vtest::Sandbox sb;
  sb.enter();
  // A failed open records ERR_FILE_OPEN together with the implementation's source file name, not
  // this test's.
  EXPECT_EQ(VLIBCErrLogSet("/no/such/dir/log", "x"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_STREQ(VLIBCErrGetFile(), "error_log_set.cpp");
  EXPECT_EQ(VLIBCErrLogSet(nullptr, "x"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCErrLogSet("/var/log/x", nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

}  // namespace
