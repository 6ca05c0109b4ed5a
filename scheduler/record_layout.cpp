// The records handed to the hardware driver and across the C boundary keep
// their sizes and field order.
#include <cstddef>

#include <vexasched/vexasched.h>

static_assert(sizeof(VEXA_POWER_SCHED) == 4);
static_assert(sizeof(VEXA_POWER_ON_HW_SCHEDULE) == 308);
static_assert(offsetof(VEXA_POWER_ON_HW_SCHEDULE, slots) == 8);
static_assert(sizeof(VEXA_SUPERIO_REG) == 3);
static_assert(sizeof(VEXA_POWER_CONTROLLER_CMD) == 136);
static_assert(offsetof(VEXA_POWER_CONTROLLER_CMD, serial) == 135);
static_assert(offsetof(VEXASCHEDULE, command) == 6 * sizeof(int));
static_assert(offsetof(VEXA_SCHED_TASK, next) == 0);
