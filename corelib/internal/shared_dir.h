// Files in a directory every user can write to (/tmp).
//
// Any process of the appliance (its web server included) can plant a link
// in /tmp under a name this system uses, pointing at /etc/shadow or at a
// name that does not exist yet. Root never follows such a link:
//
//   open_shared(path, flags)   opens without following a link at the last
//                              component when its directory is shared
//                              (ELOOP then), as open(2) otherwise
//   create_fresh(path, mode, flags)  creates the file exclusively (O_EXCL,
//                              O_NOFOLLOW); a link found at a shared name is
//                              removed first and the creation tried again
//
// The data volume and the update directory (an uploaded package) are such
// places too, whatever their modes say: every name the updater writes there
// is made afresh, never written through:
//
//   remove_name(path)          removes whatever stands at the name, never
//                              what a link there points at
//   replace_fresh(path, mode)  remove_name, then created exclusively
//   own_dir(path, mode)        a real directory of this user that nobody
//                              else can write, kept or made afresh
//
// and every file read from there is read as itself:
//
//   open_regular(path)         a descriptor for reading, only when a regular
//                              file stands at the name (no link followed, a
//                              FIFO or device never opened for real use)
//
// Links elsewhere (/etc/localtime, a link under /etc) are followed as usual.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

namespace vexa {

// True when the directory that holds `path` can be written by every user.
bool in_shared_dir(const char *path);

// open(2) that does not follow a link at `path` in a shared directory.
int open_shared(const char *path, int flags, mode_t mode = 0);

// Creates `path` afresh: `flags` (access mode and others, O_WRONLY by
// default) with O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC. A link at that
// name in a shared directory is replaced; anything else already there makes
// it fail with EEXIST.
int create_fresh(const char *path, mode_t mode, int flags = O_WRONLY);

// Removes what stands at `path` without following a link there: a link, a
// file or a special file is unlinked, a directory removed with everything
// in it ("/bin/rm -rf", which follows no link). True when nothing is left
// at the name (also when there was nothing).
bool remove_name(const char *path);

// remove_name(path), then open(2) with `flags` | O_CREAT | O_EXCL |
// O_NOFOLLOW | O_CLOEXEC: a descriptor of a file made by this call, or -1.
int replace_fresh(const char *path, mode_t mode, int flags = O_WRONLY);

// True when `path` is (afterwards) a directory of this process's user that
// neither group nor others can write: one that is already is kept, anything
// else at the name is removed and the directory made with `mode`.
bool own_dir(const char *path, mode_t mode);

// Opens `path` for reading with O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC (a FIFO
// never blocks the open), then keeps the descriptor only when fstat(2) of
// that very descriptor shows a regular file, with O_NONBLOCK cleared again.
// -1 otherwise: errno ELOOP for a link, EINVAL for anything not a regular
// file, or the error of open(2).
int open_regular(const char *path);

}  // namespace vexa
