// Paths and command lines of the flash backup in the update directory.
#pragma once

#include <string>
#include <string_view>

#include "bootmedia/flash_patch.h"
#include "corelib/internal/shell_quote.h"
#include "bootmedia/internal/context.h"

namespace vexa::boot {

// "<update dir>/b@ckup"
inline std::string backup_dir() { return std::string(context().szUpdateDir) + "/" + UPDT_FLASH_BACKUP_DIR; }

// "<update dir>/b@ckup/mtd_<name>"; the name comes from flash.
inline std::string backup_file(std::string_view name) {
  return backup_dir() + "/mtd_" + std::string(name);
}

// "/bin/dd if='<from>' of='<to>' bs=<bs>": both paths quoted, since names
// come from flash and may hold blanks or shell characters.
inline std::string dd_command(std::string_view from, std::string_view to, int bs) {
  return "/bin/dd if=" + shell_quote(from) + " of=" + shell_quote(to) + " bs=" +
         std::to_string(bs);
}

}  // namespace vexa::boot
