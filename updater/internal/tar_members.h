// What a tar archive would unpack for a list of member names, read before
// tar is run as root: the group-install tools are unpacked from the new
// system's archive onto the data volume, and neither GNU tar nor busybox tar
// can be told to refuse device nodes, set-id files or links there (busybox
// keeps set-id bits even with --no-same-permissions).
#pragma once

#include <span>

namespace updt {

// True when every member of the plain (uncompressed) tar archive at `archive`
// that a "tar -x ARCHIVE NAME..." of `names` would unpack (the name itself,
// or anything below it) is a regular file or a directory, has no set-user-id
// or set-group-id bit, and has a name without a ".." component. False, after
// a log line naming the member, otherwise, and for an archive that cannot be
// read or has a damaged header.
bool members_safe(const char *archive, std::span<const char *const> names);

}  // namespace updt
