// Detach steps of a child that is about to execute another program.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "internal/proc_child.h"

namespace vexa::proc {

void child_leave_caller() {
  // LOCK-CLOSE-ALL: call VLIBCFileLockCloseAll() (vlibc/lock.h) here once the
  // lock-file table lands, so that the program does not inherit open lock files.
  (void)::setsid();
  (void)::chdir("/");
}

bool add_streams_to_null(posix_spawn_file_actions_t *actions) {
  return posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDWR, 0) == 0 &&
         posix_spawn_file_actions_adddup2(actions, STDIN_FILENO, STDOUT_FILENO) == 0 &&
         posix_spawn_file_actions_adddup2(actions, STDIN_FILENO, STDERR_FILENO) == 0;
}

bool add_close_lock_files(posix_spawn_file_actions_t *actions) {
  // LOCK-CLOSE-ALL: add a close action for the descriptor of every held entry
  // of the lock-file table once it lands.
  (void)actions;
  return true;
}

}  // namespace vexa::proc
