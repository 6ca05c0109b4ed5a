// Plugin variables of a task.
#include "scheduler/internal/task_plugin.h"

#include <cstdio>
#include <string>

namespace vexa::sched {
namespace {

// Formats one value with fmt into a 32-byte buffer and stores it as the plugin argument named
// prefix followed by name, so prefix "P_" and name "NAME" give "P_NAME". snprintf cuts a longer
// text to 31 bytes, and the result of setting the argument is ignored.
void set(PVLIBC_PLUGIN plugin, const char *prefix, const char *name, const char *fmt, auto value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, value);
  std::string key = std::string(prefix) + name;
  (void)VLIBCPluginSetArg(plugin, key.c_str(), buf);
}

}  // namespace

// The narrower numeric fields are cast to unsigned so that each argument matches the "%u" it is
// passed to through the variadic call.
void set_task_plugin_args(PVLIBC_PLUGIN plugin, const char *prefix, const VEXA_SCHED_TASK &t) {
  set(plugin, prefix, "TASK_ID", "%ld", t.id);
  set(plugin, prefix, "BACKEND", "%ld", t.backend);
  set(plugin, prefix, "OWNER", "%u", static_cast<unsigned>(t.owner));
  set(plugin, prefix, "NAME", "%s", t.name);
  set(plugin, prefix, "STATE", "%d", t.state);
  set(plugin, prefix, "TYPE", "%d", t.type);
  set(plugin, prefix, "APP", "%s", t.app);
  set(plugin, prefix, "YEAR", "%u", static_cast<unsigned>(t.startYear));
  set(plugin, prefix, "MONTH", "%u", static_cast<unsigned>(t.startMonth));
  set(plugin, prefix, "DAY", "%u", static_cast<unsigned>(t.startDay));
  set(plugin, prefix, "HOUR", "%u", static_cast<unsigned>(t.runHour));
  set(plugin, prefix, "MIN", "%u", static_cast<unsigned>(t.runMin));
  set(plugin, prefix, "REPEAT_HOUR", "%u", static_cast<unsigned>(t.repeatHour));
  set(plugin, prefix, "LAST_WORK_HOUR", "%u", static_cast<unsigned>(t.lastWorkHour));
  set(plugin, prefix, "WEEK", "%s", t.week);
}

// RESULT is set under its own name, with no prefix, unlike the task arguments.
void set_plugin_result(PVLIBC_PLUGIN plugin, int result) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d", result);
  (void)VLIBCPluginSetArg(plugin, "RESULT", buf);
}

}  // namespace vexa::sched
