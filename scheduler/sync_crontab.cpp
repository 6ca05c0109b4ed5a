// Regenerating the task lines of /etc/crontab: VEXASchedSyncCrontab.
#include <vexasched/sync.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "corelib/internal/diag.h"
#include "corelib/internal/rewrite.h"
#include "corelib/internal/text_lines.h"
#include "scheduler/internal/crond.h"
#include "scheduler/internal/file_lock.h"
#include "scheduler/internal/task_store.h"

namespace vexa::sched {
namespace {

// The fields a task line needs, kept for every enabled task of the store.
struct LineTask {
  long id;
  std::string line;
};

// Enabled tasks of the store with their lines, in id order. Sections that
// cannot be read are skipped (logged).
std::vector<LineTask> enabled_task_lines(std::string_view store_text) {
  std::vector<LineTask> out;
  auto task = std::make_unique<VEXA_SCHED_TASK>();
  SectionPairs pairs;
  for (const StoreSection &s : split_sections(store_text)) {
    section_pairs(s.body, pairs);
    // As a freshly listed task (the one record is reused without being
    // cleared: the conversion writes every stored field).
    task->backend = VEXA_SCHED_BACKEND_SCHEDULE;
    task->state = VEXA_SCHED_STATE_NOT_EXISTED;
    task->type = VEXA_SCHED_TYPE_ONCE;
    if (!task_from_pairs(pairs, *task)) {
      VEXA_LOG_STATE("Init task from hash failed. ");
      continue;
    }
    if (task->state != VEXA_SCHED_STATE_ENABLED) continue;
    LineTask lt{task->id, {}};
    append_task_line(*task, lt.line);
    lt.line += '\n';
    out.push_back(std::move(lt));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const LineTask &a, const LineTask &b) { return a.id < b.id; });
  return out;
}

bool write_crontab(const std::vector<LineTask> &tasks) {
  SourceFile src;
  switch (src.open(kCrontab)) {
    case SourceFile::Open::kCannotOpen:
      VEXA_ERR(ERR_FILE_OPEN);
      return false;
    case SourceFile::Open::kFailed:
      return false;
    case SourceFile::Open::kOk:
      break;
  }
  if (!src.read_all(ERR_FILE_WRITE)) return false;
  src.close();
  std::string out;
  out.reserve(src.text().size() + tasks.size() * 64);
  TextLines lines(src.text());
  std::string_view line;
  while (lines.next(line)) {
    if (line.find(kTaskRunner) == std::string_view::npos) out += line;
  }
  if (!out.empty() && out.back() != '\n' && !tasks.empty()) out += '\n';
  for (const LineTask &t : tasks) out += t.line;
  Rewrite rw;
  return rw.create(kCrontab, src.stat()) && rw.write(out) && rw.commit();
}

}  // namespace

int sync_crontab_from(std::string_view store_text) {
  try {
    std::vector<LineTask> tasks = enabled_task_lines(store_text);
    if (!write_crontab(tasks)) {
      VEXA_LOG_STATE("sync task list failed. ");
      return -1;
    }
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    VEXA_LOG_STATE("get task list failed. ");
    return -1;
  }
  if (!hup_crond()) VEXA_LOG("Failed to hup crond.");
  return 0;
}

}  // namespace vexa::sched

extern "C" int VEXASchedSyncCrontab(void) try {
  vexa::sched::FileLock lock;
  vexa::sched::StoreText store;
  if (!lock.take(vexa::sched::kTaskStoreLock) || !store.read_for_change()) {
    VEXA_LOG_STATE("get task list failed. ");
    return -1;
  }
  // After a reboot the working copy comes back from the persistent one.
  if (store.working_copy_stale() && !store.text().empty() &&
      !vexa::sched::put_working_copy(store.text()))
    return -1;
  return vexa::sched::sync_crontab_from(store.text());
} VEXA_ENTRY_CATCH(-1)
