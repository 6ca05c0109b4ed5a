/* The task scheduler libvexasched: every public header. */
#ifndef VEXASCHED_VEXASCHED_H
#define VEXASCHED_VEXASCHED_H

#include <vexasched/export.h>
#include <vexasched/schedule.h>
#include <vexasched/task.h>
#include <vexasched/task_fields.h>
#include <vexasched/vexaschedsetter.h>
#include <vexasched/vexaschedgetter.h>
#include <vexasched/sync.h>
#include <vexasched/autopower.h>

#endif
