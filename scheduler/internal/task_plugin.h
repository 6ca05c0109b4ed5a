// The task plugins run around a change of a task (module "task_scheduler").
#pragma once

#include <vlibc/plugin.h>
#include <vexasched/task.h>

namespace vexa::sched {

// Sets the plugin variables of a task with the prefix "ORG_" or "NEW_"
// (each value formatted into 32 bytes, so longer texts are cut).
void set_task_plugin_args(PVLIBC_PLUGIN plugin, const char *prefix, const VEXA_SCHED_TASK &task);

// Sets RESULT to the operation's result.
void set_plugin_result(PVLIBC_PLUGIN plugin, int result);

}  // namespace vexa::sched
