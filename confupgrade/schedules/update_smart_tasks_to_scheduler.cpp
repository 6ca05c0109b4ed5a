// Disk self-test schedules of smarttasks.info become scheduler tasks.
//
// A line is "<disks>\t<test type>\t<day mask, hex>\t<hour>:<minute>". When a
// task cannot be saved, the file keeps the lines from that one on (the
// converted ones leave it), so a later run neither loses nor repeats a
// schedule; the smartctl crontab lines go only once every line is a task.
// A line that names no valid time or day is logged by its number and skipped.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <vexasched/schedule.h>
#include <vexasched/task.h>
#include <vexasched/vexaschedsetter.h>
#include <vlibc/error.h>

#include "appliance/disk_path.h"
#include "confupgrade/schedules.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/file.h"
#include "corelib/internal/fixed_text.h"
#include "corelib/internal/rewrite.h"
#include "confupgrade/migration_util.h"
#include "confupgrade/schedules/task_owner.h"

using namespace vexa::confupgrade;

namespace {

constexpr size_t kLine = 4095;

void task_name(const char *disks, char (&name)[256]) {
  VEXA_DISK_PATH d;
  const int kind = VEXADiskPathParse(disks, &d) == 0 ? d.kind : 0;
  switch (kind) {
    case VEXA_DISK_KIND_EXPANSION:
      std::snprintf(name, sizeof name, "Test on %s disk %d", d.szUnit, d.disk);
      break;
    case VEXA_DISK_KIND_ESATA:
      std::snprintf(name, sizeof name, "%s", "Test on eSata");
      break;
    case VEXA_DISK_KIND_INTERNAL:
      std::snprintf(name, sizeof name, "Test on disk %d", d.disk);
      break;
    default:
      vexa::copy_cut(name, std::string("Test on ") + disks);
  }
}

// Fills the task of one schedule line; false when a setter failed.
bool fill_task(VEXA_SCHED_TASK *t, const char *disks, const char *type, unsigned mask, int hour,
               int minute) {
  const char *action = std::strcmp(type, "quick") == 0 ? "\"#smart:smart_desc_quick_sel#\""
                                                       : "\"#smart:smart_desc_extend_sel#\"";
  char name[256];
  task_name(disks, name);
  // Each text is cut to 255 bytes, as the task's fields have always been given.
  char cmd[256];
  vexa::copy_cut(cmd, std::string("/usr/vexa/bin/vexa_smart_test --type=") + type + " --disk=sel " + disks);
  char args[256];
  vexa::copy_cut(args, std::string("{\"selected_disks\":\"") + disks + "\",\"test_range\":\"sel\",\"test_style\":\"" +
                           type + "\"}");
  char week[8];
  week_from_mask(mask, week);
  const auto h = static_cast<unsigned long>(hour);
  return (mask == 127 ? VEXASchedTaskSetDaily(t) : VEXASchedTaskSetWeekly(t)) == 0 &&
         VEXASchedTaskSetName(t, name) == 0 && VEXASchedTaskSetEnabled(t, 1) == 0 &&
         VEXASchedTaskSetCanEditFromUi(t, 0) == 0 && VEXASchedTaskSetWeek(t, week) == 0 &&
         VEXASchedTaskSetRunHour(t, h) == 0 &&
         VEXASchedTaskSetRunMin(t, static_cast<unsigned long>(minute)) == 0 &&
         VEXASchedTaskSetRepeatHour(t, 0) == 0 && VEXASchedTaskSetLastWorkHour(t, h) == 0 &&
         VEXASchedTaskSetSimpleEditForm(t, 0) == 0 && VEXASchedTaskSetCanEditName(t, 1) == 0 &&
         VEXASchedTaskSetCanEditOwner(t, 0) == 0 && VEXASchedTaskSetCanRunAppSameTime(t, 1) == 0 &&
         VEXASchedTaskSetCanRunFromUi(t, 1) == 0 && VEXASchedTaskSetListable(t, 1) == 0 &&
         VEXASchedTaskSetApp(t, "VEXA.KRT.TaskScheduler.SMART") == 0 &&
         VEXASchedTaskSetAppName(t, "#smart:smart_toolbar_smart_test#") == 0 &&
         VEXASchedTaskSetAppArgs(t, args) == 0 && VEXASchedTaskSetAction(t, action) == 0 &&
         VEXASchedTaskSetCmd(t, cmd) == 0;
}

// Leaves in the file only the lines that are not tasks yet.
void keep_lines(const std::string &lines) {
  vexa::SourceFile src;
  if (src.open(UPDT_SMARTTASKS) != vexa::SourceFile::Open::kOk) return;
  vexa::Rewrite rw;
  if (rw.create(UPDT_SMARTTASKS, src.stat()) && rw.write(lines)) (void)rw.commit();
}

void remove_smartctl_lines() {
  VEXASCHEDULE s;
  std::memset(&s, 0, sizeof s);
  while (VEXAScheduleGet("/usr/vexa/bin/smartctl", &s) == 1 &&
         VEXAScheduleRemoveNoHup("/usr/vexa/bin/smartctl") == 0) {
  }
}

}  // namespace

int UpdateSmartTasksToScheduler(void) try {
  vexa::UniqueFile fp(std::fopen(UPDT_SMARTTASKS, "re"));
  if (!fp) {
    (void)::unlink(UPDT_SMARTTASKS);
    return 0;
  }
  bool ok = true;
  bool converted = false;  // some line became a task
  std::string rest;        // the lines not converted after a failure
  TaskOwner task(VEXASchedTaskAlloc());
  if (!task) {
    VEXA_LOG_STATE("Failed to new task. ");
    ok = false;
  }
  char line[kLine];
  int number = 0;
  while (ok && (std::memset(line, 0, sizeof line), std::fgets(line, sizeof line, fp.get()))) {
    ++number;
    if (VEXASchedTaskLoad(-1, task.get()) < 0) {
      VEXA_LOG_STATE("Load default task failed. ");
      ok = false;
    } else {
      char disks[kLine] = {};
      char type[kLine] = {};
      unsigned mask = 0;
      int hour = 0;
      int minute = 0;
      // A line that does not parse, or whose time or days no crontab line
      // can hold, cannot become a task.
      if (std::sscanf(line, "%4094s\t%4094s\t%x\t%d:%d", disks, type, &mask, &hour, &minute) != 5 ||
          hour < 0 || hour > 23 || minute < 0 || minute > 59 || (mask & 127u) == 0) {
        if (line[std::strspn(line, " \t\r\n")]) VEXA_LOG("Skip malformed line %d of %s", number, UPDT_SMARTTASKS);
        continue;
      }
      if (!fill_task(task.get(), disks, type, mask, hour, minute) || VEXASchedTaskSave(task.get()) < 0) {
        VEXA_LOG_STATE("Save task failed. ");
        ok = false;
      } else {
        converted = true;
        continue;
      }
    }
    // This line and every line after it are not tasks yet.
    rest = line;
    while (std::fgets(line, sizeof line, fp.get())) rest += line;
  }
  const bool read_error = std::ferror(fp.get()) != 0;
  (void)fp.close();
  if (ok && !read_error) {
    remove_smartctl_lines();
    (void)::unlink(UPDT_SMARTTASKS);
    return 0;
  }
  if (!read_error && converted) keep_lines(rest);
  VEXA_LOG("Failed to move smarttasks.info to task scheduler");
  return -1;
} VEXA_ENTRY_CATCH(-1)
