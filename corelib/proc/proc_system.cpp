// Runs a command line through the shell.
#include <cstdlib>

#include <vlibc/proc.h>

extern "C" int VLIBCSystem(const char *szCmd) {
  if (!szCmd) return 0;
  return std::system(szCmd);
}
