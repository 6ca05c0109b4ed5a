// Detach steps of a child that is about to execute another program.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <mutex>

#include <vlibc/lock.h>

#include "corelib/internal/lock_table.h"
#include "corelib/internal/proc_child.h"

namespace vexa::proc {

void child_detach() {
  // The program must not inherit the lock files; closing the child's copies
  // leaves the caller's locks held. They are closed before the streams are
  // set, so that a lock file that took a standard descriptor number does not
  // take /dev/null with it.
  (void)VLIBCFileLockCloseAll();
  child_streams_to_null();
  (void)::setsid();
  (void)::chdir("/");
}

bool add_streams_to_null(posix_spawn_file_actions_t *actions) {
  return posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDWR, 0) == 0 &&
         posix_spawn_file_actions_adddup2(actions, STDIN_FILENO, STDOUT_FILENO) == 0 &&
         posix_spawn_file_actions_adddup2(actions, STDIN_FILENO, STDERR_FILENO) == 0;
}

bool holds_lock_files() {
  std::lock_guard<std::mutex> hold(vexa::lock::table_mutex());
  for (const auto &e : vexa::lock::table()) {
    if (e.fd >= 0) return true;
  }
  return false;
}

bool add_close_lock_files(posix_spawn_file_actions_t *actions) {
  // What VLIBCFileLockCloseAll does in a forked child, for a spawned one:
  // its copy of every held lock file is closed before the program starts.
  std::lock_guard<std::mutex> hold(vexa::lock::table_mutex());
  for (const auto &e : vexa::lock::table()) {
    if (e.fd >= 0 && posix_spawn_file_actions_addclose(actions, e.fd) != 0) return false;
  }
  return true;
}

}  // namespace vexa::proc
