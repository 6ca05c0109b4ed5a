// Runs a program with a short argument list and waits for it.
//
// The child is started with posix_spawn: it shares the caller's memory until
// it executes the program (no copy of the caller's page tables) and runs no
// code of the caller. Its set-up, in the child: the caller's lock files
// closed, standard streams on /dev/null, a new session, "/" as working
// directory, only PATH in the environment.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/proc_child.h"

namespace {

// posix_spawn attributes and file actions, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    ok_ = posix_spawnattr_init(&attr_) == 0;
    if (ok_ && posix_spawn_file_actions_init(&actions_) != 0) {
      (void)posix_spawnattr_destroy(&attr_);
      ok_ = false;
    }
  }
  ~SpawnSetup() {
    if (!ok_) return;
    (void)posix_spawn_file_actions_destroy(&actions_);
    (void)posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup &) = delete;
  SpawnSetup &operator=(const SpawnSetup &) = delete;

  bool detach() {
    if (!ok_ || posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID) != 0) return false;
    if (!vexa::proc::holds_lock_files()) {
      shared_ = without_lock_files();
      if (shared_) return true;
    }
    return add_detach(&actions_, true);
  }
  const posix_spawn_file_actions_t *actions() const { return shared_ ? shared_ : &actions_; }
  const posix_spawnattr_t *attr() const { return &attr_; }

 private:
  // The detach steps as file actions, the held lock files closed first.
  static bool add_detach(posix_spawn_file_actions_t *actions, bool close_lock_files) {
    return (!close_lock_files || vexa::proc::add_close_lock_files(actions)) &&
           vexa::proc::add_streams_to_null(actions) &&
           posix_spawn_file_actions_addchdir_np(actions, "/") == 0;
  }
  // The file actions of a child while the process holds no lock file (the
  // usual case), made once: the C library checks each action as it is added
  // with a system call.
  static const posix_spawn_file_actions_t *without_lock_files() {
    static posix_spawn_file_actions_t actions;
    static const bool made =
        posix_spawn_file_actions_init(&actions) == 0 && add_detach(&actions, false);
    return made ? &actions : nullptr;
  }

  const posix_spawn_file_actions_t *shared_ = nullptr;
  bool ok_ = false;
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// Errors with which posix_spawn reports that no child could be created (as
// opposed to a child that could not execute the program).
bool is_create_error(int err) { return err == EAGAIN || err == ENOMEM || err == ENOSYS; }

}  // namespace

namespace {

int exec(const char *szProg, const char *szArg1, const char *szArg2,
         const char *szArg3, const char *szArg4) {
  const char *argv[6] = {szProg, nullptr, nullptr, nullptr, nullptr, nullptr};
  const char *args[4] = {szArg1, szArg2, szArg3, szArg4};
  for (int i = 0; i < 4 && args[i]; ++i) argv[i + 1] = args[i];

  // The child's environment is the caller's PATH alone.
  std::string path_var;
  const char *envp[2] = {nullptr, nullptr};
  if (const char *path = std::getenv("PATH")) {
    path_var.assign("PATH=").append(path);
    envp[0] = path_var.c_str();
  }

  int result = -1;
  {
    vexa::proc::SigchldWaitGuard guard;
    SpawnSetup setup;
    pid_t pid = -1;
    const int err = setup.detach()
                        ? posix_spawn(&pid, szProg ? szProg : "", setup.actions(), setup.attr(),
                                      const_cast<char *const *>(argv),
                                      const_cast<char *const *>(envp))
                        : ENOMEM;
    if (err != 0) {
      // A child that could not execute the program has ended (and been
      // collected); it stands for an exit status of -1.
      result = is_create_error(err) ? -1 : 255;
    } else {
      int status = 0;
      if (vexa::Child(pid).wait(&status) == pid) {
        result = vexa::proc::exit_code(status);
      } else if (errno == ECHILD) {
        result = 0;  // reaped by the system (SIGCHLD ignored)
      }
    }
  }
  if (result == -1) VEXA_ERR(ERR_EXEC);
  return result;
}

}  // namespace

extern "C" int VLIBCExec(const char *szProg, const char *szArg1, const char *szArg2,
         const char *szArg3, const char *szArg4) {
  return VEXA_ENTRY(-1, [&] { return exec(szProg, szArg1, szArg2, szArg3, szArg4); });
}
