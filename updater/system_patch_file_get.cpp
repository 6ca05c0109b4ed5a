// The boot files that the installed system keeps for system migration.
#include <cstring>

#include "updater/staging.h"

namespace {

// Each name is copied into its own fixed-size slot of the caller's buffer.
constexpr const char *gszSystemPatchFiles[] = {"zImage", "rd.bin", "updater", "VERSION"};
constexpr int kFileCount = sizeof gszSystemPatchFiles / sizeof gszSystemPatchFiles[0];

}  // namespace

// Returns -1 on a null pointer or a buffer smaller than kFileCount slots; otherwise 0 with
// *pnFiles set. The zeroing first leaves each name NUL-terminated even when cut to slot size minus
// one.
extern "C" int UPDTSystemPatchFileGet(char *szBuf, int cbBuf, int *pnFiles) {
  if (!szBuf || !pnFiles || cbBuf < kFileCount * UPDT_SYSTEM_PATCH_FILE_SIZE) return -1;
  std::memset(szBuf, 0, static_cast<size_t>(kFileCount) * UPDT_SYSTEM_PATCH_FILE_SIZE);
  for (int i = 0; i < kFileCount; ++i) {
    std::strncpy(szBuf + i * UPDT_SYSTEM_PATCH_FILE_SIZE, gszSystemPatchFiles[i],
                 UPDT_SYSTEM_PATCH_FILE_SIZE - 1);
  }
  *pnFiles = kFileCount;
  return 0;
}
