// The process-wide error state: plain variables, not thread-local, inherited
// by children at fork.
#include <vlibc/error.h>

namespace {
int g_code = 0;
const char *g_file = nullptr;
int g_line = 0;
}  // namespace

extern "C" {

int VLIBCErrGet(void) { return g_code; }
const char *VLIBCErrGetFile(void) { return g_file; }
int VLIBCErrGetLine(void) { return g_line; }

void VLIBCErrSet(int code) {
  g_code = code;
  g_file = nullptr;
  g_line = 0;
}

void VLIBCErrSetEx(int code, const char *szFile, int line) {
  g_code = code;
  g_file = szFile;
  g_line = line;
}

}  // extern "C"
