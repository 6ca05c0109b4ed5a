// Fuzzes the task store of the scheduler on its text (the working copy in
// /tmp is outside input: any user may have put it there): the sections, the
// conversion of each to a task, the crontab line of every task the save
// accepts, the next id, and a task written into the text and read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "fuzz/fuzz_util.h"
#include "scheduler/internal/crond.h"
#include "scheduler/internal/task_params.h"
#include "scheduler/internal/task_store.h"

namespace {

using namespace vexa::sched;

// A crontab line the save accepts: seven fields separated by single tabs,
// no line feed, numbers where cron wants them.
void check_line(const VEXA_SCHED_TASK &t) {
  std::string line;
  append_task_line(t, line);
  FUZZ_CHECK(line.find('\n') == std::string::npos);
  std::size_t tabs = 0;
  for (char c : line) tabs += c == '\t';
  FUZZ_CHECK(tabs == 6);
  FUZZ_CHECK(line.find("\t\t") == std::string::npos);
  FUZZ_CHECK(line.compare(0, 1, "\t") != 0);
}

// The sections after an edit, taken from those before it, are those of the
// edited text split anew.
void check_sections_after(const std::string &text, const std::vector<StoreSection> &sections,
                          long id, const VEXA_SCHED_TASK *task) {
  StoreEdit edit;
  bool found = false;
  if (!store_with_task(text, &sections, id, task, edit, found)) return;
  std::vector<StoreSection> after;
  if (!sections_after_edit(text, sections, edit, after)) return;
  const std::string joined = edit.joined();
  const std::vector<StoreSection> split = split_sections(joined);
  FUZZ_CHECK(after.size() == split.size());
  for (std::size_t i = 0; i < after.size() && i < split.size(); ++i)
    FUZZ_CHECK(after[i].name == split[i].name && after[i].body == split[i].body);
}

std::set<long> numeric_ids(const std::vector<StoreSection> &sections) {
  std::set<long> ids;
  for (const StoreSection &s : sections) {
    std::string name(s.name);
    char *end = nullptr;
    errno = 0;
    long id = std::strtol(name.c_str(), &end, 10);
    if (!name.empty() && *end == '\0' && errno == 0 && id > 0 && std::isdigit(name[0])) ids.insert(id);
  }
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vfuzz::quiet_syslog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const unsigned long hour = fdp.ConsumeIntegral<unsigned char>();
  const unsigned long minute = fdp.ConsumeIntegral<unsigned char>();
  const std::string text = fdp.ConsumeRemainingBytesAsString();

  const std::vector<StoreSection> sections = split_sections(text);
  std::set<std::string_view> names;
  SectionPairs pairs;
  auto task = std::make_unique<VEXA_SCHED_TASK>();
  for (const StoreSection &s : sections) {
    FUZZ_CHECK(names.insert(s.name).second);  // the first section of each name only
    FUZZ_CHECK(s.body.data() >= text.data() &&
               s.body.data() + s.body.size() <= text.data() + text.size());
    TaskLineFields fields{};
    const SectionLine read = read_line_fields(s.body, fields);
    section_pairs(s.body, pairs);
    *task = {};
    const bool converts = task_from_pairs(pairs, *task);
    // The line values read straight are those of the full conversion.
    if (read != SectionLine::kUnsure) {
      FUZZ_CHECK(converts);
      FUZZ_CHECK((read == SectionLine::kLine) == (task->state == VEXA_SCHED_STATE_ENABLED));
      if (read == SectionLine::kLine) {
        char straight[kTaskLineMax], full[kTaskLineMax];
        const std::size_t n = format_task_line(fields, straight);
        FUZZ_CHECK(n == format_task_line(line_fields(*task), full) && std::memcmp(straight, full, n) == 0);
      }
    }
    if (!converts) continue;
    FUZZ_CHECK(std::memchr(task->name, '\0', sizeof task->name));
    FUZZ_CHECK(std::memchr(task->cmd, '\0', sizeof task->cmd));
    FUZZ_CHECK(std::memchr(task->week, '\0', sizeof task->week));
    if (task_fits_crontab(*task)) check_line(*task);
  }

  // The next id is free (0 only when no id is left).
  const long next = next_task_id(sections);
  const std::set<long> ids = numeric_ids(sections);
  FUZZ_CHECK(next > 0);
  FUZZ_CHECK(!ids.count(next));

  // Removing a task keeps every other section; removing what is not there
  // keeps every byte.
  std::string out;
  bool found = false;
  const long victim = ids.empty() ? 1 : *ids.begin();
  std::string spliced;
  bool spliced_found = false;
  if (store_with_task(text, nullptr, victim, nullptr, out, found)) {
    if (!found) FUZZ_CHECK(out == text);
    FUZZ_CHECK(split_sections(out).size() + (found ? 1 : 0) >= sections.size());
    // Splicing with the sections gives the bytes of the line-by-line rewrite.
    FUZZ_CHECK(store_with_task(text, &sections, victim, nullptr, spliced, spliced_found));
    FUZZ_CHECK(spliced == out && spliced_found == found);
  }

  // A new task written into the store reads back with its values.
  auto fresh = std::make_unique<VEXA_SCHED_TASK>();
  SectionPairs none;
  FUZZ_CHECK(task_from_pairs(none, *fresh) == false);  // required keys missing
  std::strcpy(fresh->name, "fuzz");
  std::strcpy(fresh->week, "1111111");
  std::strcpy(fresh->cmd, "echo a\necho b");
  fresh->id = next;
  fresh->type = VEXA_SCHED_TYPE_DAILY;
  fresh->state = VEXA_SCHED_STATE_ENABLED;
  fresh->runHour = hour;
  fresh->runMin = minute;
  if (task_fits_crontab(*fresh)) check_line(*fresh);
  FUZZ_CHECK(task_fits_crontab(*fresh) == (hour <= 23 && minute <= 59));
  // Rewriting a stored section: the same bytes both ways.
  out.clear();
  spliced.clear();
  fresh->id = victim;
  if (store_with_task(text, nullptr, victim, fresh.get(), out, found)) {
    FUZZ_CHECK(store_with_task(text, &sections, victim, fresh.get(), spliced, spliced_found));
    FUZZ_CHECK(spliced == out && spliced_found == found);
  }
  check_sections_after(text, sections, victim, nullptr);
  check_sections_after(text, sections, victim, fresh.get());
  fresh->id = next;
  check_sections_after(text, sections, next, fresh.get());
  out.clear();
  if (store_with_task(text, &sections, next, fresh.get(), out, found)) {
    FUZZ_CHECK(!found);
    char name[32];
    std::snprintf(name, sizeof name, "%ld", next);
    for (const StoreSection &s : split_sections(out)) {
      if (s.name != name) continue;
      section_pairs(s.body, pairs);
      auto back = std::make_unique<VEXA_SCHED_TASK>();
      FUZZ_CHECK(task_from_pairs(pairs, *back));
      FUZZ_CHECK(back->id == next && back->runHour == hour && back->runMin == minute);
      FUZZ_CHECK(std::strcmp(back->cmd, fresh->cmd) == 0);
      break;
    }
  }
  return 0;
}
