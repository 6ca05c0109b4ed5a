// Writing a whole file anew through the rewrite protocol.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "corelib/internal/rewrite.h"

namespace vexa::settings {

// Replaces `path` by a file holding exactly `content`: written to
// "<path>.XXXXXX" beside it, synced and renamed over it, so a reader sees
// the old or the new file, never a part, and a link at `path` is replaced,
// never followed. An existing file keeps its owner, group and mode; a new
// one gets the process's owner and `mode`. Failures are recorded (with the
// caller's source unit) as vexa::Rewrite does.
bool replace_file(const char *path, std::string_view content, mode_t mode,
                  const Where &where = Where::current());

}  // namespace vexa::settings
