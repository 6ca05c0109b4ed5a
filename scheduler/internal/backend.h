// The backend registry: every task belongs to a backend, which stores,
// lists, deletes and runs its tasks. Filled once per process on first use,
// in the order "vexaschedule" (id -2), "vexaautopower" (id -3).
#pragma once

#include <cstddef>
#include <span>

#include <vexasched/task.h>

namespace vexa::sched {

// Results of a task run (the status reported to the scheduler's clients).
enum RunStatus {
  kRunDone = 3,         // ended with status 0 (or nothing to run)
  kRunNotStarted = 4,   // could not be started
  kRunStopped = 5,      // stopped by a signal (comment: the signal; the shell runner waits
                        // for the end, so a stopped command is not reported)
  kRunSignalled = 6,    // ended by a signal (comment: the signal)
  kRunFailed = 7,       // ended with another status (comment: the status)
};

using TaskFilter = int (*)(const VEXA_SCHED_TASK *);

struct Backend {
  const char *name;
  long id;
  int (*init)(const char *name);
  int (*create)(PVEXA_SCHED_TASK);
  int (*edit)(PVEXA_SCHED_TASK);
  int (*get_default)(PVEXA_SCHED_TASK);
  int (*is_mine)(long id);                           // null: every id is asked
  int (*get_by_id)(long id, PVEXA_SCHED_TASK);       // 1 found, 0 unknown, -1 error
  int (*list)(PVEXA_SCHED_TASK *head, TaskFilter);   // tasks added, or -1
  int (*del)(long id);                               // 1 removed, 0 none, -1 error
  int (*run)(const VEXA_SCHED_TASK *, int *status, char *comment, int cbComment);
  int (*sync)();
};

inline constexpr std::size_t kMaxBackends = 16;

// The registered backends, registering them on the first call. An empty
// span after a failed registration (logged).
std::span<const Backend> backends();

// The two backends (backends/backend_vexaschedule.cpp, backend_vexaautopower.cpp).
const Backend &vexaschedule_backend();
const Backend &vexaautopower_backend();

// The argument check of a backend's run (logged): a task, a status, a
// comment buffer of at least one byte, which is cleared.
bool run_arguments_ok(const VEXA_SCHED_TASK *task, int *status, char *comment, int cbComment);

// Runs cmd through the shell and reports its end as a run status; the
// comment ("%d", at most 4 bytes with the terminator) names the status or
// signal. Shared by both backends' run.
void run_command(const char *cmd, int *status, char *comment, int cbComment);

}  // namespace vexa::sched
