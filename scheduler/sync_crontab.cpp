// Regenerating the task lines of /etc/crontab: VEXASchedSyncCrontab.
#include <vexasched/sync.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <optional>
#include <vector>

#include "corelib/internal/diag.h"
#include "corelib/internal/keyvalue_line.h"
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

// The crontab read into src (a missing one, or one that is no regular file,
// fails with the error state recorded).
bool read_crontab(SourceFile &src) {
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
  return true;
}

bool write_crontab(const std::vector<LineTask> &tasks) {
  SourceFile src;
  if (!read_crontab(src)) return false;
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

// For each section, the value of the last "key=value" line of its body
// whose key is `key` (the reading rule of the section's pairs: a later line
// wins). Every such line holds the key's text, so one search for it over the
// store's text finds them all without splitting the bodies into lines.
std::vector<std::optional<std::string_view>> last_values(const std::vector<StoreSection> &sections,
                                                         std::string_view key) {
  std::vector<std::optional<std::string_view>> values(sections.size());
  if (sections.empty()) return values;
  const char *const begin = sections.front().body.data();
  const char *const end = sections.back().body.data() + sections.back().body.size();
  std::size_t j = 0;
  const char *from = begin;
  while (from < end) {
    std::string_view rest(from, static_cast<std::size_t>(end - from));
    std::size_t at = rest.find(key);
    if (at == std::string_view::npos) break;
    const char *hit = from + at;
    while (j < sections.size() && sections[j].body.data() + sections[j].body.size() <= hit) ++j;
    if (j == sections.size()) break;
    std::string_view body = sections[j].body;
    if (hit < body.data()) {  // a header or a repeated section's body
      from = hit + 1;
      continue;
    }
    std::size_t pos = static_cast<std::size_t>(hit - body.data());
    std::size_t start = body.rfind('\n', pos);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::size_t lf = body.find('\n', pos);
    std::size_t stop = lf == std::string_view::npos ? body.size() : lf + 1;
    std::string_view line = c_view(body.substr(start, stop - start));
    std::size_t eq = line.find('=');
    if (eq != std::string_view::npos && kv::trim(line.substr(0, eq)) == key)
      values[j] = kv::trim(line.substr(eq + 1));
    from = body.data() + stop;
  }
  return values;
}

// The task id of a crontab line as the task lines are written (five
// schedule fields, "root", "<runner> --run id=<id>" and its line feed);
// false for any other line.
bool task_line_id(std::string_view line, long &id) {
  static constexpr std::string_view kTail = "\troot\t/tmp/vexaschedtask --run id=";
  if (!ends_with_lf(line)) return false;
  line.remove_suffix(1);
  std::size_t at = line.rfind(kTail);
  if (at == std::string_view::npos) return false;
  // Five schedule fields before it, of the characters task lines use (a
  // line commented out, or any other text, is not one).
  std::string_view fields = line.substr(0, at);
  int count = 1;
  char prev = '\t';
  for (char c : fields) {
    if (c == '\t') {
      if (prev == '\t') return false;
      ++count;
    } else if (!(c == '*' || c == ',' || (c >= '0' && c <= '9'))) {
      return false;
    }
    prev = c;
  }
  if (count != 5 || prev == '\t') return false;
  std::string_view digits = line.substr(at + kTail.size());
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec != std::errc() || p != digits.data() + digits.size()) return false;
  // As "%ld" writes it: no leading zero.
  std::string_view magnitude = digits.substr(digits.front() == '-' ? 1 : 0);
  return digits == "0" || (!magnitude.empty() && magnitude.front() != '0');
}

// The ids of the enabled tasks among the sections, other than the section
// `skip`, ascending (a section's id is its name: the writers store it so);
// false for a name that is no id or an id given twice, which only
// regenerating all lines handles.
bool enabled_ids(const std::vector<StoreSection> &sections, std::string_view skip,
                 std::vector<long> &ids) {
  std::vector<std::optional<std::string_view>> states = last_values(sections, "state");
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const StoreSection &s = sections[i];
    if (s.name == skip || !states[i] || *states[i] != "enabled") continue;
    long id = 0;
    auto [p, ec] = std::from_chars(s.name.data(), s.name.data() + s.name.size(), id);
    if (ec != std::errc() || p != s.name.data() + s.name.size()) return false;
    ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// The crontab with the line of one task replaced, added or removed, when its
// task lines are those the other sections give: one block at its end, in id
// order. 1 done (`out` holds the new crontab), 0 when the crontab is not in
// that form (the caller regenerates every line).
int crontab_with_task_line(std::string_view crontab, const std::vector<long> &others, long id,
                           std::string_view new_line, std::string &out) {
  std::size_t first = crontab.find(kTaskRunner);
  std::size_t block = crontab.size();
  if (first != std::string_view::npos) {
    std::size_t lf = crontab.rfind('\n', first);
    block = lf == std::string_view::npos ? 0 : lf + 1;
  }
  std::string_view head = crontab.substr(0, block);
  out.reserve(crontab.size() + new_line.size() + 1);
  out.assign(head);
  if (!out.empty() && out.back() != '\n' && (block < crontab.size() || !new_line.empty()))
    out += '\n';
  TextLines lines(crontab.substr(block));
  std::string_view line;
  std::size_t next_other = 0;
  long last = std::numeric_limits<long>::min();
  bool placed = new_line.empty();
  while (lines.next(line)) {
    long line_id = 0;
    if (!task_line_id(line, line_id) || line_id <= last) return 0;
    last = line_id;
    if (!placed && line_id > id) {
      out += new_line;
      placed = true;
    }
    if (line_id == id) continue;
    if (next_other >= others.size() || others[next_other] != line_id) return 0;
    ++next_other;
    out += line;
  }
  if (next_other != others.size()) return 0;
  if (!placed) out += new_line;
  return 1;
}

}  // namespace

int sync_crontab_task(const std::vector<StoreSection> &old_sections, long id,
                      const StoreEdit &new_store, std::string_view new_body, bool removed) {
  auto all = [&new_store] { return sync_crontab_from(new_store.joined()); };
  try {
    char name[32];
    std::snprintf(name, sizeof name, "%ld", id);
    std::vector<long> others;
    if (!enabled_ids(old_sections, name, others) ||
        std::binary_search(others.begin(), others.end(), id))
      return all();
    // The line of the task as regenerating all lines would write it: from
    // the section as stored.
    std::string new_line;
    if (!removed) {
      auto task = std::make_unique<VEXA_SCHED_TASK>();
      task->backend = VEXA_SCHED_BACKEND_SCHEDULE;
      task->state = VEXA_SCHED_STATE_NOT_EXISTED;
      task->type = VEXA_SCHED_TYPE_ONCE;
      SectionPairs pairs;
      section_pairs(new_body, pairs);
      if (!task_from_pairs(pairs, *task)) {
        VEXA_LOG_STATE("Init task from hash failed. ");
      } else if (task->state == VEXA_SCHED_STATE_ENABLED) {
        if (task->id != id) return all();
        append_task_line(*task, new_line);
        new_line += '\n';
      }
    }
    SourceFile src;
    if (!read_crontab(src)) {
      VEXA_LOG_STATE("sync task list failed. ");
      return -1;
    }
    std::string out;
    if (crontab_with_task_line(src.text(), others, id, new_line, out) == 0)
      return all();
    if (out != src.text()) {
      Rewrite rw;
      if (!rw.create(kCrontab, src.stat()) || !rw.write(out) || !rw.commit()) {
        VEXA_LOG_STATE("sync task list failed. ");
        return -1;
      }
    }
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    VEXA_LOG_STATE("get task list failed. ");
    return -1;
  }
  if (!hup_crond()) VEXA_LOG("Failed to hup crond.");
  return 0;
}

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
