// Process-identifier files: write the own identifier, read one back.
#include <unistd.h>

#include <cstdio>

#include <vlibc/proc.h>

extern "C" int VLIBCProcPidFileWrite(const char *szPath) {
  if (!szPath) return -1;
  FILE *f = std::fopen(szPath, "we");
  if (!f) return -1;
  const bool ok = std::fprintf(f, "%u\n", static_cast<unsigned>(::getpid())) > 0;
  return std::fclose(f) == 0 && ok ? 0 : -1;
}

extern "C" int VLIBCProcPidFileRead(const char *szPath) {
  if (!szPath) return -1;
  FILE *f = std::fopen(szPath, "re");
  if (!f) return -1;
  unsigned pid = 0;
  if (std::fscanf(f, "%u\n", &pid) != 1) pid = 0;
  (void)std::fclose(f);
  return static_cast<int>(pid);
}
