// Process-identifier files: write the own identifier, read one back.
#include <unistd.h>

#include <cstdio>

#include <vlibc/proc.h>

#include "corelib/internal/file.h"
#include "corelib/internal/read_first_line.h"

extern "C" int VLIBCProcPidFileWrite(const char *szPath) {
  if (!szPath) return -1;
  vexa::UniqueFile f(std::fopen(szPath, "we"));
  if (!f) return -1;
  const bool ok = std::fprintf(f.get(), "%u\n", static_cast<unsigned>(::getpid())) > 0;
  return f.close() == 0 && ok ? 0 : -1;
}

extern "C" int VLIBCProcPidFileRead(const char *szPath) {
  if (!szPath) return -1;
  char line[64];
  if (vexa::read_first_line(szPath, line) < 0) return -1;
  unsigned pid = 0;
  if (std::sscanf(line, "%u", &pid) != 1) pid = 0;
  return static_cast<int>(pid);
}
