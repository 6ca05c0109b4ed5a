// Finds processes by name through a listing written to a scratch file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/proc_child.h"
#include "corelib/internal/shell_quote.h"
#include "corelib/internal/shell_run.h"

namespace {

struct FileCloser {
  void operator()(FILE *f) const { (void)std::fclose(f); }
};

// Creates the scratch file afresh. /tmp is shared with other users: a stale
// entry of that name (possibly a planted link) is removed first and the file
// is created exclusively, so the shell's redirection below can only reach
// this new file (the sticky /tmp keeps others from replacing it).
int create_scratch(const char *path) {
  (void)::unlink(path);
  return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

extern "C" int VLIBCPs(const char *szName, int *pids, int cPids) {
  VEXA_CHECK(szName, -1);
  char scratch[64];
  std::snprintf(scratch, sizeof scratch, "/tmp/tempVLIBCPs%u", static_cast<unsigned>(::getpid()));
  int fd = create_scratch(scratch);
  if (fd < 0) {
    VEXA_ERR(ERR_FILE_STAT);
    return -1;
  }
  const std::string name = szName;
  const std::string quoted = vexa::shell_quote(name);
  const std::string cmd = std::string(vexa::proc::kPsList) + " | /bin/grep " + quoted + " > " +
                          vexa::shell_quote(scratch) + " 2>&1";
  (void)vexa::shell_run(cmd.c_str());

  std::unique_ptr<FILE, FileCloser> in(::fdopen(fd, "r"));
  if (!in) {
    (void)::close(fd);
    (void)::unlink(scratch);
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
  in.reset();
  (void)::unlink(scratch);
  return found;
}

extern "C" int VLIBCProcIsProcAlive(const char *szName) {
  if (!szName) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return 0;
  }
  int pids[256];
  return VLIBCPs(szName, pids, 256) > 0 ? 1 : 0;
}
