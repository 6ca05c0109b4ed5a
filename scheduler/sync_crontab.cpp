// Regenerating the task lines of /etc/crontab: VEXASchedSyncCrontab.
#include <vexasched/sync.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "corelib/internal/diag.h"
#include "corelib/internal/rewrite.h"
#include "scheduler/internal/crond.h"
#include "scheduler/internal/file_lock.h"
#include "scheduler/internal/task_store.h"

namespace vexa::sched {
namespace {

// The task lines of the enabled tasks, each with its line feed, one after
// the other in store order, and where each one is, in id order.
struct TaskLines {
  struct Ref {
    long id;
    std::size_t at, size;
  };
  std::string text;
  std::vector<Ref> refs;
  bool in_store_order = true;  // refs are in store order too
};

// Sections whose values cannot be read straight are converted in full into
// a fresh record, as a listed task is; those that cannot be converted are
// skipped (logged).
void enabled_task_lines(const std::vector<StoreSection> &sections, TaskLines &out) {
  out.text.reserve(sections.size() * 64);
  out.refs.reserve(sections.size());
  std::unique_ptr<VEXA_SCHED_TASK> task;
  SectionPairs pairs;
  char line[kTaskLineMax];
  for (const StoreSection &s : sections) {
    TaskLineFields f;
    SectionLine read = read_line_fields(s.body, f);
    if (read == SectionLine::kNoLine) continue;
    if (read == SectionLine::kUnsure) {
      if (task) std::memset(task.get(), 0, sizeof *task);
      else task = std::make_unique<VEXA_SCHED_TASK>();
      section_pairs(s.body, pairs);
      task->backend = VEXA_SCHED_BACKEND_SCHEDULE;
      task->state = VEXA_SCHED_STATE_NOT_EXISTED;
      task->type = VEXA_SCHED_TYPE_ONCE;
      if (!task_from_pairs(pairs, *task)) {
        VEXA_LOG_STATE("Init task from hash failed. ");
        continue;
      }
      if (task->state != VEXA_SCHED_STATE_ENABLED) continue;
      f = line_fields(*task);
    }
    std::size_t n = format_task_line(f, line);
    line[n++] = '\n';
    if (!out.refs.empty() && f.id < out.refs.back().id) out.in_store_order = false;
    out.refs.push_back({f.id, out.text.size(), n});
    out.text.append(line, n);
  }
  if (!out.in_store_order)
    std::stable_sort(out.refs.begin(), out.refs.end(),
                     [](const TaskLines::Ref &a, const TaskLines::Ref &b) { return a.id < b.id; });
}

// The crontab without its task lines (every other line kept in place), then
// the task lines, written in one pass from the text read.
bool write_crontab(const TaskLines &tasks) {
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
  Rewrite rw;
  if (!rw.create(kCrontab, src.stat())) return false;
  const std::string_view text = src.text();
  const std::string_view runner(kTaskRunner);
  bool ok = true;
  char last = '\n';  // of what is kept; nothing kept needs no line feed
  std::size_t kept = 0;  // start of the text not yet written
  for (std::size_t hit = text.find(runner); hit != std::string_view::npos;
       hit = text.find(runner, kept)) {
    std::size_t begin = text.rfind('\n', hit);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    std::size_t lf = text.find('\n', hit);
    if (begin > kept) {
      ok = ok && rw.write(text.substr(kept, begin - kept));
      last = text[begin - 1];
    }
    kept = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  if (kept < text.size()) {
    ok = ok && rw.write(text.substr(kept));
    last = text.back();
  }
  if (last != '\n' && !tasks.refs.empty()) ok = ok && rw.write("\n");
  if (tasks.in_store_order) {
    ok = ok && rw.write(tasks.text);
  } else {
    const std::string_view lines(tasks.text);
    for (const TaskLines::Ref &r : tasks.refs) ok = ok && rw.write(lines.substr(r.at, r.size));
  }
  return ok && rw.commit();
}

}  // namespace

int sync_crontab_from(const std::vector<StoreSection> &sections) {
  try {
    TaskLines tasks;
    enabled_task_lines(sections, tasks);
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
  return vexa::sched::sync_crontab_from(store.sections());
} VEXA_ENTRY_CATCH(-1)
