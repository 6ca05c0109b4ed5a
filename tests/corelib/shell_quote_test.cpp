#include <gtest/gtest.h>

#include "corelib/internal/shell_quote.h"
#include "sandbox/sandbox.h"

namespace {

// The shell must read every quoted text back unchanged, whatever it holds.
TEST(ShellQuote, ShellReadsTextBack) {
  vtest::Sandbox sb;
  const std::vector<std::string> texts = {
      "", "plain", "with blank", "it's", "''", "$(touch /tmp/pwned)", "`id`", "a\"b",
      "semi;colon", "back\\slash", "new\nline", "*", "-n", "$HOME", "!bang"};
  for (const auto &t : texts) {
    SCOPED_TRACE(t);
    auto r = sb.run({"/bin/sh", "-c", "printf '%s' " + vexa::shell_quote(t)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, t);
  }
  EXPECT_FALSE(sb.exists("/tmp/pwned"));
}

}  // namespace
