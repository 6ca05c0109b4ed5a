// Owner of a scheduler task record inside the migrations.
#pragma once

#include <memory>

#include <vexasched/task.h>

namespace vexa::confupgrade {

struct TaskFree {
  void operator()(VEXA_SCHED_TASK *t) const { (void)VEXASchedTaskFree(t); }
};
using TaskOwner = std::unique_ptr<VEXA_SCHED_TASK, TaskFree>;

}  // namespace vexa::confupgrade
