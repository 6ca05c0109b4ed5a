// Handing a task to its backend: VEXASchedTaskCreate, VEXASchedTaskEdit,
// VEXASchedTaskGetDefault, VEXASchedTaskGetById.
#include <vexasched/task.h>

#include <memory>

#include <vlibc/plugin.h>

#include "corelib/internal/diag.h"
#include "scheduler/internal/backend.h"
#include "scheduler/internal/task_plugin.h"

namespace vexa::sched {
namespace {

using Op = int (*Backend::*)(PVEXA_SCHED_TASK);

// Runs the plugins of a phase; a handle without plugins has nothing to run
// (no runner process is started for it).
void run_plugins(int phase, VLIBC_PLUGIN &plugin) {
  // An uninitialised handle, a null plugin list or an empty one returns before VLIBCPluginAction,
  // so the phase is skipped without a log. A failing action is logged, but the caller's result
  // stays the same.
  if (!plugin.initialized || !plugin.plugins || plugin.plugins->nItem == 0) return;
  if (VLIBCPluginAction(phase, &plugin) != 0)
    VEXA_LOG(phase == PLUGIN_PHASE_PRE ? "Fail to execute task plugin (PRE)"
                                       : "Fail to execute task plugin (POST)");
}

// Result of the operation of the first backend whose id is the task's; -2
// when no backend matches (ERR_NOT_FOUND recorded, logged).
int dispatch(PVEXA_SCHED_TASK task, Op op, const char *op_name) {
  auto list = backends();
  if (list.empty()) {
    VEXA_LOG_STATE("Init backend failed. ");
    return -1;
  }
  // Only the first backend whose id matches the task's and whose operation is non-null runs. A
  // matching backend with a null member is passed over, so a later one with the same id can take
  // the task. The operation's result, negative ones included, is returned unchanged.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Backend &b = list[i];
    if (b.id != task->backend || !(b.*op)) continue;
    int r = (b.*op)(task);
    if (r < 0)
      VEXA_LOG_STATE("Failed to %s for backend [%ld] id:[%ld] ", op_name, static_cast<long>(i),
                     task->id);
    return r;
  }
  VEXA_ERR(ERR_NOT_FOUND);
  VEXA_LOG("No %s backend (%ld) is found for task [%ld] ", op_name, task->backend, task->id);
  return -2;
}

}  // namespace
}  // namespace vexa::sched

using vexa::sched::Backend;
using vexa::sched::dispatch;

extern "C" int VEXASchedTaskGetDefault(PVEXA_SCHED_TASK pTask) try {
  VEXA_CHECK_PTR_LOG(pTask, -1);
  // Every negative dispatch result, including -2 for no matching backend, becomes -1.
  return dispatch(pTask, &Backend::get_default, "get_default") < 0 ? -1 : 0;
} VEXA_ENTRY_CATCH(-1)

extern "C" int VEXASchedTaskCreate(PVEXA_SCHED_TASK pTask) try {
  VEXA_CHECK_PTR_LOG(pTask, -1);
  int r = dispatch(pTask, &Backend::create, "create");
  // -2 means no backend took the create. The task_create plugins still get a POST phase, with
  // result -1 and the task's fields under the NEW_ prefix, and then -1 is returned. Any other
  // result passes through unchanged.
  if (r == -2) {
    VLIBC_PLUGIN plugin{};
    if (VLIBCPluginInit("task_scheduler", "task_create", &plugin) == 0) {
      vexa::sched::set_task_plugin_args(&plugin, "NEW_", *pTask);
      vexa::sched::set_plugin_result(&plugin, -1);
      vexa::sched::run_plugins(PLUGIN_PHASE_POST, plugin);
    }
    (void)VLIBCPluginExit(&plugin);
    return -1;
  }
  return r;
} VEXA_ENTRY_CATCH(-1)

extern "C" int VEXASchedTaskEdit(PVEXA_SCHED_TASK pTask) try {
  VEXA_CHECK_PTR_LOG(pTask, -1);
  // A task that is not stored cannot be edited.
  auto old = std::make_unique<VEXA_SCHED_TASK>();
  // The stored copy is fetched first so the plugins see both the old values (ORG_) and the new
  // ones (NEW_). An id that cannot be fetched fails before any plugin runs.
  if (VEXASchedTaskGetById(pTask->id, old.get()) != 0) {
    VEXA_LOG_STATE("get task failed. id:[%ld] ", pTask->id);
    return -1;
  }
  VLIBC_PLUGIN plugin{};
  int r = -1;
  // When plugin init fails, the edit is not dispatched and r stays -1. POST is still called below,
  // but run_plugins returns at once for an uninitialised handle.
  if (VLIBCPluginInit("task_scheduler", "task_edit", &plugin) != 0) {
    VEXA_LOG_STATE("Fail to do plugin init");
  } else {
    vexa::sched::set_task_plugin_args(&plugin, "ORG_", *old);
    vexa::sched::set_task_plugin_args(&plugin, "NEW_", *pTask);
    vexa::sched::run_plugins(PLUGIN_PHASE_PRE, plugin);
    // PRE runs before the dispatch and cannot stop it. Every negative result is folded to -1
    // before POST receives it.
    r = dispatch(pTask, &Backend::edit, "edit");
    if (r < 0) r = -1;
  }
  vexa::sched::set_plugin_result(&plugin, r);
  vexa::sched::run_plugins(PLUGIN_PHASE_POST, plugin);
  (void)VLIBCPluginExit(&plugin);
  return r;
} VEXA_ENTRY_CATCH(-1)

extern "C" int VEXASchedTaskGetById(long id, PVEXA_SCHED_TASK pTask) try {
  VEXA_CHECK_PTR_LOG(pTask, -1);
  auto list = vexa::sched::backends();
  if (list.empty()) {
    VEXA_LOG_STATE("Init backend failed. ");
    return -1;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Backend &b = list[i];
    // A backend without is_mine is asked about every id. A get_by_id result of 1 means found, a
    // negative one stops with -1, and any other value moves on to the next backend.
    if (b.is_mine && !b.is_mine(id)) continue;
    int r = b.get_by_id(id, pTask);
    if (r == 1) return 0;
    if (r < 0) {
      VEXA_LOG_STATE("Failed to get_by_id for backend [%d] id:[%ld] ", static_cast<int>(i), id);
      return -1;
    }
  }
  // Reached when the list runs out with no backend returning 1.
  VEXA_ERR(ERR_NOT_FOUND);
  VEXA_LOG("No %s backend is found for task [%ld] ", "get_by_id", id);
  return -1;
} VEXA_ENTRY_CATCH(-1)
