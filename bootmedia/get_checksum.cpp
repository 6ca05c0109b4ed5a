// CRC and byte count of a file or device as the checksum tool prints them.
#include <syslog.h>

#include <cstdio>
#include <string>

#include "bootmedia/patch_info.h"
#include "corelib/internal/file.h"
#include "corelib/internal/shell_quote.h"
#include "corelib/internal/diag.h"

namespace {

// Reads one whitespace-separated word of at most cb - 1 characters (the rest
// of a longer word is skipped). Empty when the stream has no more words.
void read_word(std::FILE *f, char *out, int cb) {
  int c;
  do {
    c = std::fgetc(f);
  } while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
  int n = 0;
  while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
    if (n < cb - 1) out[n++] = static_cast<char>(c);
    c = std::fgetc(f);
  }
  if (cb > 0) out[n] = '\0';
}

}  // namespace

extern "C" int UPDTGetChecksum(const char *szPath, char *szSum, int cbSum, char *szBytes,
                               int cbBytes) {
  if (!szPath || !szSum || cbSum < 1 || !szBytes || cbBytes < 1) return -1;
  szSum[0] = '\0';
  szBytes[0] = '\0';
  std::string cmd;
  try {
    cmd = "/usr/bin/cksum " + vexa::shell_quote(szPath);
  } VEXA_ENTRY_CATCH(-1)
  vexa::UniqueFile pipe = vexa::UniqueFile::pipe(::popen(cmd.c_str(), "re"));
  if (!pipe) {
    syslog(LOG_ERR, "Fail to get checksum of %s\n", szPath);
    return -1;
  }
  read_word(pipe.get(), szSum, cbSum);
  read_word(pipe.get(), szBytes, cbBytes);
  // Drain the rest so the tool is not killed by a broken pipe.
  while (std::fgetc(pipe.get()) != EOF) {
  }
  (void)pipe.close();
  return 0;
}
