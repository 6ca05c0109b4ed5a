// Whether a process of a name shows in the process listing.
#include <cstdio>
#include <cstring>
#include <string>

#include <vlibc/proc.h>

#include "corelib/internal/proc_child.h"
#include "corelib/internal/shell_quote.h"

// Returns 1 only when the first line printed by the listing-and-grep pipeline also contains the
// name as literal text. grep treats the quoted name as a pattern, so the strstr check is what
// requires the exact text. A null name or a failed popen gives 0.
extern "C" int VLIBCProcIsRunning(const char *szName) {
  if (!szName) return 0;
  const std::string name = szName;
  const std::string cmd = std::string(vexa::proc::kPsList) + " | /bin/grep " +
                          vexa::shell_quote(name) + " | /bin/grep -v grep";
  // The "e" mode flag of glibc's popen sets close-on-exec on the pipe's descriptor.
  FILE *pipe = ::popen(cmd.c_str(), "re");
  if (!pipe) return 0;
  char line[1024];
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  (void)::pclose(pipe);
  return got && std::strstr(line, name.c_str()) ? 1 : 0;
}
