// Whether a process of a name shows in the process listing.
#include <cstdio>
#include <cstring>
#include <string>

#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/file.h"
#include "corelib/internal/proc_child.h"
#include "corelib/internal/shell_quote.h"

namespace {

// grep matches a regular expression, so the first line is checked again with strstr as plain text.
// For the name "a.c", a line holding "abc" passes grep but fails strstr, giving 0. Only the first
// line is checked.
int is_running(const char *szName) {
  if (!szName) return 0;
  const std::string name = szName;
  // Dropping "grep" lines removes the search itself, but also any process whose line contains that
  // word.
  const std::string cmd = std::string(vexa::proc::kPsList) + " | /bin/grep " +
                          vexa::shell_quote(name) + " | /bin/grep -v grep";
  vexa::UniqueFile pipe = vexa::UniqueFile::pipe(::popen(cmd.c_str(), "re"));
  if (!pipe) return 0;
  char line[1024];
  const bool got = std::fgets(line, sizeof line, pipe.get()) != nullptr;
  (void)pipe.close();
  return got && std::strstr(line, name.c_str()) ? 1 : 0;
}

}  // namespace

extern "C" int VLIBCProcIsRunning(const char *szName) {
  return VEXA_ENTRY(-1, [&] { return is_running(szName); });
}
