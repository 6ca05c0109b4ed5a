/* A C program on the shared libvexasched: prints the next trigger time of
 * the stored task given by its id. Run by shared_library_test.cpp under a
 * chosen clock (libfaketime). */
#include <stdio.h>
#include <stdlib.h>

#include <vexasched/vexasched.h>

int main(int argc, char **argv) {
  PVEXA_SCHED_TASK task = VEXASchedTaskAlloc();
  char when[64];
  if (argc != 2 || !task || VEXASchedTaskLoad(atol(argv[1]), task) != 0 ||
      VEXASchedTaskGetNextTriggerTime(task, when, (int)sizeof when) != 0)
    return 1;
  puts(when);
  VEXASchedTaskFree(task);
  return 0;
}
