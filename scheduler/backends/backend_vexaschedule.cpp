// The backend "vexaschedule": ordinary tasks kept in the task store and run
// from the crontab by the task runner.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <vexasched/sync.h>
#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"
#include "corelib/internal/read_text.h"
#include "scheduler/internal/backend.h"
#include "scheduler/internal/crond.h"
#include "scheduler/internal/file_lock.h"
#include "scheduler/internal/task_store.h"

namespace vexa::sched {
namespace {

// Every task line of the crontab regenerated from the new store text (no
// second read), split once: from the sections of the text before the edit
// where the edit is made of its pieces, otherwise from the joined text.
int sync_crontab_after(const StoreText &store, const StoreEdit &edit) {
  std::vector<StoreSection> sections;
  std::string joined;
  try {
    if (!sections_after_edit(store.text(), store.sections(), edit, sections)) {
      if (!edit.middle.empty() || !edit.tail.empty()) joined = edit.joined();
      sections = split_sections(joined.empty() ? edit.head : std::string_view(joined));
    }
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    VEXA_LOG_STATE("get task list failed. ");
    return -1;
  }
  return sync_crontab_from(sections);
}

// Changes the section of `id` (task null: removes it) under the store lock,
// then puts both copies and the crontab's task lines in place. For a new
// task (id -1) the id is allocated here. Returns 1 changed, 0 nothing to
// remove, -1 failure (logged).
int change_store(long id, PVEXA_SCHED_TASK task) {
  if (task && !task_fits_crontab(*task)) {
    VEXA_LOG_STATE("set task failed. [%ld] ", id);
    return -1;
  }
  FileLock lock;
  StoreText store;
  StoreEdit edit;
  if (!lock.take(kTaskStoreLock) || !store.read_for_change()) {
    VEXA_LOG_STATE("set task failed. [%ld] ", id);
    return -1;
  }
  if (task && id == VEXA_SCHED_TASK_NEW_ID) {
    id = next_task_id(store.sections());
    if (id == 0) {
      VEXA_ERR(ERR_GENERAL);
      VEXA_LOG_STATE("set task failed. [%ld] ", id);
      return -1;
    }
    if (task->name[0] == '\0') std::snprintf(task->name, sizeof task->name, "Task %ld", id);
    task->id = id;
  }
  bool found = false;
  if (!store_with_task(store.text(), &store.sections(), id, task, edit, found) || (!task && !found)) {
    if (!task && !found) return 0;
    VEXA_LOG_STATE("set task failed. [%ld] ", id);
    return -1;
  }
  if (!write_store(edit)) {
    VEXA_LOG_STATE("set task failed. [%ld] ", id);
    return -1;
  }
  if (sync_crontab_after(store, edit) != 0) {
    VEXA_LOG_STATE("sync crontab failed. ");
    return -1;
  }
  return 1;
}

int create(PVEXA_SCHED_TASK task) {
  return change_store(VEXA_SCHED_TASK_NEW_ID, task) < 0 ? -1 : 0;
}

int edit(PVEXA_SCHED_TASK task) { return change_store(task->id, task) < 0 ? -1 : 0; }

int del(long id) { return change_store(id, nullptr); }

int get_default(PVEXA_SCHED_TASK task) {
  StoreText store;
  long next = store.read() ? next_task_id(split_sections(store.text())) : 1;
  char name[64];
  std::snprintf(name, sizeof name, "Task %ld", next);
  HashOwner hash(VLIBCSzHashAlloc(512));
  if (!hash) return -1;
  const char *pairs[][2] = {
      {"id", "-1"},        {"name", name},        {"run hour", "0"},    {"run min", "0"},
      {"start year", "0"}, {"start month", "0"},  {"start day", "0"},   {"app", ""},
      {"app name", ""},    {"action", ""},        {"cmd", ""},          {"state", "enabled"},
      {"type", "daily"},
  };
  for (auto &p : pairs)
    if (VLIBCSzHashSetValue(hash.address(), p[0], p[1]) < 0) return -1;
  return task_from_hash(hash.get(), *task) ? 0 : -1;
}

// Reads a stored section into the task (backend -2; state "NotExisted"
// until read). 1 found, 0 none, -1 failure.
int get_by_id(long id, PVEXA_SCHED_TASK task) {
  task->backend = VEXA_SCHED_BACKEND_SCHEDULE;
  task->state = VEXA_SCHED_STATE_NOT_EXISTED;
  const char *path = store_read_path();
  if (!path) return 0;
  char name[32];
  std::snprintf(name, sizeof name, "%ld", id);
  HashOwner hash(VLIBCSzHashAlloc(1024));
  if (!hash || VLIBCFileGetSection(path, name, hash.address()) < 0) {
    VEXA_LOG_STATE("Get section [%s] from [%s] failed. ", name, path);
    return -1;
  }
  if (hash.get()->nEntry == 0) return 0;
  if (!task_from_hash(hash.get(), *task)) {
    VEXA_LOG_STATE("Init task from hash failed. ");
    return -1;
  }
  if (VEXASchedTaskNextTrigger(task) != 0) {
    VEXA_LOG_STATE("Failed to obtain next trigger time. id:[%ld]. ", id);
    return -1;
  }
  return 1;
}

int list(PVEXA_SCHED_TASK *head, TaskFilter filter) {
  StoreText store;
  if (!store.read()) return -1;
  std::string_view text = store.text();
  PVEXA_SCHED_TASK first = nullptr, *tail = &first;
  int n = 0;
  SectionPairs pairs;
  for (const StoreSection &s : split_sections(text)) {
    auto *t = static_cast<PVEXA_SCHED_TASK>(std::calloc(1, sizeof(VEXA_SCHED_TASK)));
    if (!t) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      break;
    }
    t->backend = VEXA_SCHED_BACKEND_SCHEDULE;
    t->state = VEXA_SCHED_STATE_NOT_EXISTED;
    section_pairs(s.body, pairs);
    bool ok = task_from_pairs(pairs, *t);
    if (!ok) VEXA_LOG_STATE("Init task from hash failed. ");
    if (ok && VEXASchedTaskNextTrigger(t) != 0) {
      VEXA_LOG_STATE("Failed to obtain next trigger time. id:[%ld]. ", t->id);
      ok = false;
    }
    if (!ok || (filter && !filter(t))) {
      std::free(t);
      continue;
    }
    *tail = t;
    tail = &t->next;
    ++n;
  }
  PVEXA_SCHED_TASK *end = head;
  while (*end) end = &(*end)->next;
  *end = first;
  return n;
}

int run(const VEXA_SCHED_TASK *task, int *status, char *comment, int cbComment) {
  if (!run_arguments_ok(task, status, comment, cbComment)) return -1;
  run_command(task->cmd, status, comment, cbComment);
  return 0;
}

int sync() { return VEXASchedSyncCrontab(); }

}  // namespace

const Backend &vexaschedule_backend() {
  static const Backend b{"vexaschedule", VEXA_SCHED_BACKEND_SCHEDULE, nullptr, create, edit,
                         get_default, nullptr, get_by_id, list, del, run, sync};
  return b;
}

}  // namespace vexa::sched
