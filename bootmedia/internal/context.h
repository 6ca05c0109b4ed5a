// The context the driver gave to the boot-media operations (bootmedia/context.h).
#pragma once

#include <string>
#include <string_view>

#include "bootmedia/context.h"

namespace vexa::boot {

// The context set last; its texts are terminated.
const UPDT_BOOT_CONTEXT &context();
// "<update dir>/<file>": the update's files are never taken from the
// working directory.
inline std::string update_file(std::string_view file) {
  return std::string(context().szUpdateDir) + "/" + std::string(file);
}
// Runs a shell command line with the context's runner: 0 or -1.
int execute(const char *cmd);
// Reports progress through the context, when it has a reporter.
void report_progress(char stage, int value);

}  // namespace vexa::boot
