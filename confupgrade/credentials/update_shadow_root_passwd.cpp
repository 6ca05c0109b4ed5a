// Blanks root's password field in the shadow file.
#include <string>
#include <string_view>

#include <vlibc/error.h>

#include "confupgrade/credentials.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/rewrite.h"

namespace {

// Every line that begins with "root:" gets "*" as its password field (the
// text up to the next ":" or the end of the line); other lines are copied.
bool blank_root(std::string_view text, vexa::Rewrite &rw) {
  constexpr std::string_view kRoot = "root:";
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl == std::string_view::npos ? nl : nl + 1);
    text.remove_prefix(line.size());
    if (line.substr(0, kRoot.size()) == kRoot) {
      const size_t field_end = line.find_first_of(":\n", kRoot.size());
      if (!rw.write("root:*")) return false;
      line.remove_prefix(field_end == std::string_view::npos ? line.size() : field_end);
    }
    if (!rw.write(line)) return false;
  }
  return true;
}

}  // namespace

int UpdateShadowRootPasswd(void) try {
  // The file is replaced whole or not at all (rewrite protocol), so no
  // backup copy is needed.
  vexa::SourceFile src;
  const vexa::SourceFile::Open opened = src.open(UPDT_SHADOW);
  if (opened == vexa::SourceFile::Open::kCannotOpen) {
    VLIBCErrSetEx(ERR_FILE_OPEN, __FILE_NAME__, __LINE__);
    VEXA_LOG_STATE("Failed to backup %s ", UPDT_SHADOW);
    return 0;
  }
  vexa::Rewrite rw;
  if (opened != vexa::SourceFile::Open::kOk || !src.read_all(ERR_FILE_OPEN) || !rw.create(UPDT_SHADOW, src.stat()) ||
      !blank_root(src.text(), rw) || !rw.commit()) {
    VEXA_LOG_STATE("Failed to replace root's password ");
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
