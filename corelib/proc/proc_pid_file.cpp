// Process-identifier files: write the own identifier, read one back.
#include <unistd.h>

#include <cstdio>

#include <vlibc/proc.h>

#include "corelib/internal/file.h"

extern "C" int VLIBCProcPidFileWrite(const char *szPath) {
  if (!szPath) return -1;
  // "we" creates or truncates the file and opens it close-on-exec.
  vexa::UniqueFile f(std::fopen(szPath, "we"));
  if (!f) return -1;
  const bool ok = std::fprintf(f.get(), "%u\n", static_cast<unsigned>(::getpid())) > 0;
  // The close result counts, since buffered output is written only at close.
  return f.close() == 0 && ok ? 0 : -1;
}

extern "C" int VLIBCProcPidFileRead(const char *szPath) {
  if (!szPath) return -1;
  vexa::UniqueFile f(std::fopen(szPath, "re"));
  if (!f) return -1;
  unsigned pid = 0;
  // A file that does not parse yields 0, so 0 means no identifier was read.
  if (std::fscanf(f.get(), "%u\n", &pid) != 1) pid = 0;
  return static_cast<int>(pid);
}
