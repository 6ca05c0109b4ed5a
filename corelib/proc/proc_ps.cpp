// Finds processes by name through a listing written to a scratch file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/file.h"
#include "corelib/internal/proc_child.h"
#include "corelib/internal/shell_quote.h"
#include "corelib/internal/shell_run.h"
#include "corelib/internal/scratch_file.h"

namespace {

int ps(const char *szName, int *pids, int cPids) {
  VEXA_CHECK(szName, -1);
  // A private scratch file: unique name, created exclusively, so the shell's
  // redirection below can only reach this new file.
  vexa::ScratchFile scratch("tempVLIBCPs" + std::to_string(::getpid()) + ".");
  if (!scratch.ok()) {
    VEXA_ERR(ERR_FILE_STAT);
    return -1;
  }
  const std::string name = szName;
  const std::string quoted = vexa::shell_quote(name);
  const std::string cmd = std::string(vexa::proc::kPsList) + " | /bin/grep " + quoted + " > " +
                          vexa::shell_quote(scratch.path()) + " 2>&1";
  (void)vexa::shell_run(cmd.c_str());

  vexa::UniqueFile in(::fdopen(::dup(scratch.fd()), "r"));
  if (!in) {
    VEXA_ERR(ERR_FILE_STAT);
    return -1;
  }
  // The search itself shows up in the listing as "grep <name>" (grep) and
  // "grep '<name>'" (the shell running the pipeline).
  const std::string self_grep = "grep " + name;
  const std::string self_shell = "grep " + quoted;
  int found = 0;
  char *line = nullptr;
  size_t cap = 0;
  while (::getline(&line, &cap, in.get()) >= 0) {
    if (std::strstr(line, self_grep.c_str()) || std::strstr(line, self_shell.c_str())) continue;
    if (pids && found < cPids) pids[found] = static_cast<int>(std::strtol(line, nullptr, 10));
    ++found;
  }
  std::free(line);
  return found;
}

}  // namespace

extern "C" int VLIBCPs(const char *szName, int *pids, int cPids) {
  return VEXA_ENTRY(-1, [&] { return ps(szName, pids, cPids); });
}

extern "C" int VLIBCProcIsProcAlive(const char *szName) {
  if (!szName) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return 0;
  }
  int pids[256];
  return VLIBCPs(szName, pids, 256) > 0 ? 1 : 0;
}
