// The crontab lines of the tasks, compared against the way they were first
// made: every task converted in full from its section into a fresh record
// and printed field by field with printf. The line writer, the direct read
// of a section's line values and the regeneration after a save must give
// the same lines, messages and error state on every kind of section.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <vexasched/vexasched.h>
#include <vlibc/error.h>

#include "tests/scheduler/sched_fixture.h"
#include "scheduler/internal/backend.h"
#include "scheduler/internal/crond.h"
#include "scheduler/internal/task_params.h"
#include "scheduler/internal/task_store.h"

using namespace vexa::sched;
using schedtest::log_texts;
using schedtest::SchedRoot;

namespace {

// ---- the lines as they were first made --------------------------------

void appendf(std::string &out, const char *fmt, auto... args) {
  // Formats into a 256-byte buffer and appends as many characters as snprintf reports, capped at
  // the 255 the buffer holds, so a longer piece is cut short; a negative result, an encoding
  // error, appends nothing.
  char buf[256];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n > 0) out.append(buf, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)));
}

// Builds the crontab hour field of a repeating task: hours from runHour upward in steps of
// repeatHour, up to the larger of runHour and lastWorkHour, joined by commas. Hour 8, step 4 and
// last 20 give "8,12,16,20"; last 19 gives "8,12,16"; a first hour of 9 with a last of 2 gives
// just "9". It is only called with a nonzero step, since a step of 0 would never leave the loop.
std::string printf_hour_list(const VEXA_SCHED_TASK &t) {
  std::string out;
  unsigned long last = std::max(t.runHour, t.lastWorkHour);
  for (unsigned long h = t.runHour; h <= last; h += t.repeatHour) {
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, out.empty() ? "%lu" : ",%lu", h);
    // Stops before an hour that would take the list past 127 characters: for hours 1000 to 1100 in
    // steps of 1, "1000" and 24 more ",10xx" items make 124 characters and the next would make
    // 129, so the list ends at 1024.
    if (out.size() + static_cast<std::size_t>(n) > 127) break;
    out.append(buf, static_cast<std::size_t>(n));
    // Ends the list when the next hour would wrap past ULONG_MAX: from ULONG_MAX-2 in steps of 2
    // the list holds ULONG_MAX-2 and ULONG_MAX, and without this the wrapped value 1 would pass
    // the loop test and start the hours again.
    if (h + t.repeatHour < h) break;
  }
  return out;
}

// Makes the reference line from a task's fields: minute, hour or hour list, the day, month and
// weekday fields its type chooses, the user root and the task command with its id, tab-separated
// and without a line feed. A daily task at 3:15 with id 1 gives
// "15\t3\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1".
std::string printf_line(const VEXA_SCHED_TASK &t) {
  std::string out;
  if (t.repeatHour == 0) appendf(out, "%lu\t%lu\t", t.runMin, t.runHour);
  else appendf(out, "%lu\t%s\t", t.runMin, printf_hour_list(t).c_str());
  // Once and yearly tasks fix day and month, monthly fixes the day, and weekly lists weekdays.
  // Every other type value, whether daily, unknown or negative, falls to the every-day fields.
  switch (t.type) {
    case VEXA_SCHED_TYPE_ONCE:
    case VEXA_SCHED_TYPE_YEARLY:
      appendf(out, "%lu\t%lu\t*\t", t.startDay, t.startMonth);
      break;
    case VEXA_SCHED_TYPE_MONTHLY:
      appendf(out, "%lu\t*\t*\t", t.startDay);
      break;
    case VEXA_SCHED_TYPE_WEEKLY: {
      out += "*\t*\t";
      bool first = true;
      // Each of the seven positions whose character is not '0' marks a day, so letters, blanks and
      // the zero bytes behind a short week string all count; "0100010" gives "1,5".
      for (int d = 0; d < 7; ++d) {
        if (t.week[d] == '0') continue;
        if (!first) out += ',';
        out += static_cast<char>('0' + d);
        first = false;
      }
      // The field keeps its tab even when no day was added, so a week of all '0' leaves it empty.
      out += '\t';
      break;
    }
    default:
      out += "*\t*\t*\t";
      break;
  }
  // The id is signed, so a new task's -1 prints as "id=-1" and LONG_MIN with its full negative
  // value.
  appendf(out, "root\t%s --run id=%ld", "/tmp/vexaschedtask", t.id);
  return out;
}

// The error state as a comparable text.
std::string error_state() {
  // A null file name prints as "-" so a cleared error state still compares as text.
  const char *f = VLIBCErrGetFile();
  return std::to_string(VLIBCErrGet()) + " " + (f ? f : "-") + ":" + std::to_string(VLIBCErrGetLine());
}

// What converting the section in full gives: the task's line (empty when it
// has none), whether it converted, and the error state left behind.
struct Full {
  bool converts;
  std::string line;
  std::string error;
};

// The error is cleared first so the state returned belongs to this conversion alone.
Full convert_in_full(std::string_view body) {
  VLIBCErrSet(0);
  SectionPairs pairs;
  section_pairs(body, pairs);
  auto t = std::make_unique<VEXA_SCHED_TASK>();  // zero-filled, as a listed task
  t->backend = VEXA_SCHED_BACKEND_SCHEDULE;
  // Starting from NotExisted, a section whose state name is not recognised keeps a state other
  // than enabled and so gets no line, as the "state=Enabled" case expects.
  t->state = VEXA_SCHED_STATE_NOT_EXISTED;
  // Braced initialisation runs in order, so the conversion fills the record before its line is
  // printed and before the error state is read.
  Full r{task_from_pairs(pairs, *t), "", ""};
  if (r.converts && t->state == VEXA_SCHED_STATE_ENABLED) r.line = printf_line(*t);
  r.error = error_state();
  return r;
}

// ---- the line writer -----------------------------------------------------

struct LineCase {
  const char *name;
  int type;
  const char *week;
  // Start day, start month, run hour, run minute, repeat hour and last work hour, in the order the
  // cases below give them.
  unsigned long day, month, hour, min, repeat, last;
  long id;
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class TaskLine : public ::testing::TestWithParam<LineCase> {};

// Fills a zeroed record from the case, has the library's writer append its line to an empty
// string, and requires exactly the text printf_line makes, kept shorter than kTaskLineMax.
TEST_P(TaskLine, IsTheLinePrintfMakes) {
  const LineCase &c = GetParam();
  auto t = std::make_unique<VEXA_SCHED_TASK>();
  t->type = c.type;
  // Copies the week with its terminator when that fits; positions past a short week stay zero from
  // the value-initialised record, and printf_line reads them.
  std::memcpy(t->week, c.week, std::min(std::strlen(c.week) + 1, sizeof t->week));
  t->startDay = c.day;
  t->startMonth = c.month;
  t->runHour = c.hour;
  t->runMin = c.min;
  t->repeatHour = c.repeat;
  t->lastWorkHour = c.last;
  t->id = c.id;
  std::string line;
  append_task_line(*t, line);
  EXPECT_EQ(line, printf_line(*t));
  EXPECT_LT(line.size(), kTaskLineMax);
}

constexpr unsigned long kMax = ULONG_MAX;

INSTANTIATE_TEST_SUITE_P(
    Kinds, TaskLine,
    ::testing::Values(
        LineCase{"daily", VEXA_SCHED_TYPE_DAILY, "1111111", 1, 1, 3, 15, 0, 0, 1},
        LineCase{"daily_every_4_hours", VEXA_SCHED_TYPE_DAILY, "1111111", 1, 1, 8, 0, 4, 20, 2},
        LineCase{"range_not_reaching_last", VEXA_SCHED_TYPE_DAILY, "1111111", 1, 1, 8, 0, 4, 19, 3},
        LineCase{"last_hour_before_first", VEXA_SCHED_TYPE_DAILY, "1111111", 1, 1, 9, 5, 3, 2, 4},
        LineCase{"every_hour", VEXA_SCHED_TYPE_DAILY, "1111111", 1, 1, 0, 59, 1, 23, 5},
        LineCase{"hour_list_cut_at_127", VEXA_SCHED_TYPE_DAILY, "1111111", 1, 1, 1000, 1, 1, 1100, 6},
        LineCase{"hours_wrapping_around", VEXA_SCHED_TYPE_DAILY, "1111111", 1, 1, kMax - 2, 7, 2, kMax, 7},
        LineCase{"largest_numbers", VEXA_SCHED_TYPE_YEARLY, "1111111", kMax, kMax, kMax, kMax, 0, 0, LONG_MAX},
        LineCase{"weekly_monday_friday", VEXA_SCHED_TYPE_WEEKLY, "0100010", 1, 1, 6, 30, 0, 0, 8},
        LineCase{"weekly_every_day", VEXA_SCHED_TYPE_WEEKLY, "1111111", 1, 1, 6, 30, 0, 0, 9},
        LineCase{"weekly_no_day", VEXA_SCHED_TYPE_WEEKLY, "0000000", 1, 1, 6, 30, 0, 0, 10},
        LineCase{"weekly_short_week", VEXA_SCHED_TYPE_WEEKLY, "01", 1, 1, 6, 30, 0, 0, 11},
        LineCase{"weekly_other_characters", VEXA_SCHED_TYPE_WEEKLY, "x0 0a0?", 1, 1, 6, 30, 2, 12, 12},
        LineCase{"monthly", VEXA_SCHED_TYPE_MONTHLY, "1111111", 31, 4, 23, 59, 0, 0, 13},
        LineCase{"yearly", VEXA_SCHED_TYPE_YEARLY, "1111111", 29, 2, 12, 0, 6, 23, 14},
        LineCase{"once", VEXA_SCHED_TYPE_ONCE, "1111111", 1, 12, 0, 0, 0, 0, 15},
        LineCase{"unknown_type", 9, "1111111", 1, 1, 2, 3, 0, 0, 16},
        LineCase{"negative_type", -1, "0000000", 1, 1, 2, 3, 0, 0, 17},
        LineCase{"new_task_id", VEXA_SCHED_TYPE_DAILY, "1111111", 1, 1, 2, 3, 0, 0, -1},
        LineCase{"smallest_id", VEXA_SCHED_TYPE_DAILY, "1111111", 1, 1, 2, 3, 0, 0, LONG_MIN}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the line values read straight from a section --------------------------

// The lines of a stored section that holds every key (in the store's order).
std::string full_body(const std::string &type = "daily", const std::string &extra = "") {
  // Every key is present, with the type and extra lines inserted; the body ends with an empty
  // line, and cmd holds base64 text as the store keeps it.
  return "id=7\nname=Backup [nightly] = \"all\"\nowner=1024\nrun hour=8\nrun min=30\n"
         "repeat hour=4\nlast work hour=20\nstart year=2026\nstart month=3\nstart day=14\n"
         "app=VEXA.KRT.BackupApp.NetBackup\napp name=#backup:app_name#\napp args=\n"
         "action=#netbackup:netbkp_subject#\nedit dialog=VEXA.KRT.TaskScheduler.EditDialog\n"
         "edit form=\nweek=0100010\ncmd=L3Vzci92ZXhhL2Jpbi92ZXhhYmtw\nstate=enabled\ntype=" +
         type + "\nlistable=1\ncan edit name=1\ncan run app same time=1\nsimple edit form=0\n" + extra +
         "\n";
}

// The body with the line of `key` replaced by `line` (removed when empty).
std::string with_line(std::string body, const std::string &key, const std::string &line) {
  // Finds the last line of the key; the trailing '=' keeps "run min" from matching a "run minute="
  // line. A key on the body's first line has no line feed before it, so position 0 is taken for it
  // instead.
  std::size_t p = body.rfind("\n" + key + "=");
  if (body.compare(0, key.size() + 1, key + "=") == 0) p = 0;
  else if (p != std::string::npos) ++p;
  if (p == std::string::npos) return body + line + (line.empty() ? "" : "\n");
  std::size_t e = body.find('\n', p);
  // The old line and its line feed give way to the new one, which gets its own line feed unless
  // empty, so an empty line removes the key; a key not found is appended instead.
  return body.substr(0, p) + line + (line.empty() ? "" : "\n") + body.substr(e + 1);
}

struct SectionCase {
  const char *name;
  std::string body;
  bool read_straight;  // its values are read without the full conversion
};

void PrintTo(const SectionCase &c, std::ostream *os) { *os << c.name; }

class SectionLineValues : public ::testing::TestWithParam<SectionCase> {};

// The straight read must agree with the full conversion on whether it can stand in for it, on the
// error state left behind, and on the line text or on there being none.
TEST_P(SectionLineValues, AreThoseOfTheFullConversion) {
  const SectionCase &c = GetParam();
  const Full full = convert_in_full(c.body);
  // Clears the error left by the full conversion so the comparison below sees only what the
  // straight read records.
  VLIBCErrSet(0);
  TaskLineFields f{};
  // kUnsure sends the section to the full conversion; kNoLine means the task has no line.
  SectionLine read = read_line_fields(c.body, f);
  EXPECT_EQ(read != SectionLine::kUnsure, c.read_straight);
  if (read == SectionLine::kUnsure) return;  // converted in full by the regeneration
  // A section read straight must be one the full conversion accepts.
  EXPECT_TRUE(full.converts);
  EXPECT_EQ(error_state(), full.error);  // lines that are not pairs recorded alike
  if (read == SectionLine::kNoLine) {
    // No line read straight means the full conversion gives none either, as for a disabled task.
    EXPECT_EQ(full.line, "");
    return;
  }
  char line[kTaskLineMax];
  // format_task_line returns the length it wrote into the buffer, and that length builds the
  // string compared.
  EXPECT_EQ(std::string(line, format_task_line(f, line)), full.line);
  EXPECT_NE(full.line, "");
}

// Cases marked true must be read straight; those marked false must come back kUnsure, whether the
// full conversion then succeeds or fails. Later lines of a key win, and carriage returns, quotes
// and blanks around a value are still read straight. A longer key name or a second '=' in a value
// leaves the section to the full conversion.
std::vector<SectionCase> section_cases() {
  const std::string b = full_body();
  return {
      {"every_key_daily", b, true},
      {"weekly", full_body("weekly"), true},
      {"monthly", full_body("monthly"), true},
      {"yearly", full_body("yearly"), true},
      {"once", full_body("once"), true},
      {"unknown_type_reads_as_once", full_body("hourly"), true},
      {"disabled", with_line(b, "state", "state=disabled"), true},
      {"not_existed", with_line(b, "state", "state=NotExisted"), true},
      {"unknown_state_has_no_line", with_line(b, "state", "state=Enabled"), true},
      {"only_required_keys",
       "id=3\nrun hour=1\nrun min=2\nname=n\napp=a\napp name=b\naction=c\ncmd=\nstate=enabled\ntype=weekly\n",
       true},
      {"no_week_reads_every_day", with_line(full_body("weekly"), "week", ""), true},
      {"short_week", with_line(full_body("weekly"), "week", "week=0"), true},
      {"empty_week", with_line(full_body("weekly"), "week", "week="), true},
      {"long_week_is_cut", with_line(full_body("weekly"), "week", "week=0000000111"), true},
      {"later_line_wins", b + "run min=45\nweek=1000001\ntype=weekly\n", true},
      {"quoted_and_blank_values", with_line(b, "run hour", " run hour = \"9\" \r"), true},
      {"crlf_lines", with_line(with_line(b, "type", "type=monthly\r"), "cmd", "cmd=QUJD\r"), true},
      {"leading_zeros", with_line(b, "id", "id=007"), true},
      {"no_equals_lines_and_empty_keys", "junk line\n =x\n\n" + b + "=5\n", true},
      {"padded_cmd_one", with_line(b, "cmd", "cmd=QUI="), true},
      {"padded_cmd_two", with_line(b, "cmd", "cmd=QQ=="), true},
      {"unpadded_cmd", with_line(b, "cmd", "cmd=QUI"), true},
      {"repeat_hour_absent", with_line(b, "repeat hour", ""), true},
      {"cmd_cut_to_its_field", with_line(b, "cmd", "cmd=" + std::string(16384, 'A') + "=="), true},
      {"key_followed_by_blanks", with_line(b, "run min", "run min \t=7"), true},
      {"key_longer_than_a_known_one", with_line(b, "run min", "run minute=7"), false},
      {"equals_inside_a_value", with_line(b, "run min", "run min=7=8"), false},
      {"hours_beyond_a_day", with_line(with_line(b, "run hour", "run hour=99"), "last work hour", "last work hour=400"), true},
      // Left to the full conversion (failing or not):
      {"empty_body", "", false},
      {"missing_run_hour", with_line(b, "run hour", ""), false},
      {"missing_name", with_line(b, "name", ""), false},
      {"missing_cmd", with_line(b, "cmd", ""), false},
      {"missing_state", with_line(b, "state", ""), false},
      {"missing_type", with_line(b, "type", ""), false},
      {"owner_with_letters", with_line(b, "owner", "owner=12x"), false},
      {"start_year_empty", with_line(b, "start year", "start year="), false},
      {"signed_run_min", with_line(b, "run min", "run min=+5"), false},
      {"negative_last_work_hour", with_line(b, "last work hour", "last work hour=-1"), false},
      {"huge_start_day", with_line(b, "start day", "start day=99999999999999999999999"), false},
      {"id_with_trailing_letters", with_line(b, "id", "id=12x"), false},
      {"negative_id", with_line(b, "id", "id=-4"), false},
      {"cmd_not_base64", with_line(b, "cmd", "cmd=a b"), false},
      {"cmd_stray_character", with_line(b, "cmd", "cmd=QUJDR"), false},
      {"cmd_padding_in_the_middle", with_line(b, "cmd", "cmd=QQ==QUJD"), false},
      {"cmd_padding_cut_off_by_its_field", with_line(b, "cmd", "cmd=" + std::string(16382, 'A') + "=="), false},
      {"nul_byte", with_line(b, "app args", std::string("app args=x\0y", 12)), false},
      {"nul_byte_before_equals", with_line(b, "type", std::string("ty\0pe=weekly", 12)), false},
  };
}

INSTANTIATE_TEST_SUITE_P(Kinds, SectionLineValues, ::testing::ValuesIn(section_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the sections of a store ----------------------------------------------

struct SplitCase {
  const char *name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> sections;  // name, body
};

void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.name; }

class StoreSplit : public ::testing::TestWithParam<SplitCase> {};

// Sections come out in text order with the first body of each name kept. A body runs up to the
// next line starting with '[', header or not, and text before the first header or after such a
// line belongs to no section.
TEST_P(StoreSplit, KeepsTheFirstSectionOfEachName) {
  std::vector<std::pair<std::string, std::string>> got;
  for (const StoreSection &s : split_sections(GetParam().text)) got.emplace_back(s.name, s.body);
  EXPECT_EQ(got, GetParam().sections);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StoreSplit,
    ::testing::Values(
        SplitCase{"ascending_ids", "\n[1]\na=1\n\n[2]\nb=2\n[10]\nc=3", {{"1", "a=1\n\n"}, {"2", "b=2\n"}, {"10", "c=3"}}},
        SplitCase{"ids_out_of_order", "[3]\na\n[1]\nb\n[2]\n", {{"3", "a\n"}, {"1", "b\n"}, {"2", ""}}},
        SplitCase{"repeated_names",
                  "[2]\na\n[1]\nb\n[2]\nc\n[x]\nd\n[1]\ne\n[0]\nf\n",
                  {{"2", "a\n"}, {"1", "b\n"}, {"x", "d\n"}, {"0", "f\n"}}},
        SplitCase{"repeated_next_to_each_other", "[1]\na\n[1]\nb\n[2]\nc\n", {{"1", "a\n"}, {"2", "c\n"}}},
        SplitCase{"a_line_of_brackets_ends_a_body", "[1]\na\n[no header\nb\n[2]\nc\n", {{"1", "a\n"}, {"2", "c\n"}}},
        SplitCase{"no_sections", "a=1\n", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the regeneration, whole ------------------------------------------------

// The task lines the store's text gives when every task is converted in
// full, in id order (the first section of each id).
std::string lines_in_full(const std::string &store) {
  // Sections come through split_sections, so a repeated id keeps its first body. The sort uses the
  // id read from each body, not the section name, and it is stable so that equal ids keep text
  // order.
  std::vector<std::pair<long, std::string>> lines;
  SectionPairs pairs;
  for (const StoreSection &s : split_sections(store)) {
    section_pairs(s.body, pairs);
    auto t = std::make_unique<VEXA_SCHED_TASK>();
    t->state = VEXA_SCHED_STATE_NOT_EXISTED;
    // Only a section that converts and is enabled adds a line, and its line feed is added here.
    if (task_from_pairs(pairs, *t) && t->state == VEXA_SCHED_STATE_ENABLED)
      lines.emplace_back(t->id, printf_line(*t) + "\n");
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::string out;
  for (auto &l : lines) out += l.second;
  return out;
}

std::string section(long id, const std::string &body) { return "[" + std::to_string(id) + "]\n" + body; }

// A store mixing tasks read straight, tasks left to the full conversion,
// tasks that do not convert, a repeated section and ids out of order.
std::string mixed_store() {
  // Sections 5 and 1 are read straight, and 2 (owner " 3x") and 9 (no run hour) do not convert.
  // Section 3 is disabled, 4 has a one-character week and 8 holds a negative id left to the full
  // conversion. The "[not a header" text belongs to no section, and the second [5] is dropped as a
  // repeat.
  std::string b = full_body();
  // Rewrites each body's id line so the id read matches the header.
  auto id = [&](long n, std::string body) { return with_line(body, "id", "id=" + std::to_string(n)); };
  return section(5, id(5, full_body("weekly"))) + section(2, id(2, with_line(b, "owner", "owner= 3x"))) +
         section(9, id(9, with_line(b, "run hour", ""))) + section(1, id(1, full_body("monthly"))) +
         "[not a header\nstray=1\n" + section(3, id(3, with_line(b, "state", "state=disabled"))) +
         section(4, id(4, with_line(full_body("weekly"), "week", "week=0"))) +
         section(5, id(5, full_body("yearly"))) + section(8, id(8, with_line(b, "id", "id=-8")));
}

// Besides the others' lines, the crontab holds a task line for id 99, which the store lacks, and a
// commented mention of the task command. The sync drops both and appends every task line of the
// store after the others' lines.
TEST(TaskLines, SyncWritesTheLinesOfTheFullConversion) {
  // Lines of others kept in place; the last one without its line feed.
  SchedRoot root("SHELL=/bin/sh\n0\t0\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=99\nMAILTO=\"\"\n"
                 "# /tmp/vexaschedtask --run id=98\n1 1 * * * root /bin/true");
  const std::string store = mixed_store();
  root.sb.write("/tmp/scheduled_tasks", store);
  root.sb.write("/usr/vexa/etc/scheduled_tasks", store);
  root.enter();
  // Converts every section in full only to record the error state this leaves; nothing else of the
  // loop is kept.
  VLIBCErrSet(0);
  {
    SectionPairs pairs;
    for (const StoreSection &s : split_sections(store)) {
      section_pairs(s.body, pairs);
      auto t = std::make_unique<VEXA_SCHED_TASK>();
      t->state = VEXA_SCHED_STATE_NOT_EXISTED;
      if (!task_from_pairs(pairs, *t)) continue;
    }
  }
  const std::string error_in_full = error_state();
  VLIBCErrSet(0);
  // The sync succeeds although two sections fail to convert, and it must leave the same error
  // state the full conversion did.
  ASSERT_EQ(VEXASchedSyncCrontab(), 0);
  EXPECT_EQ(error_state(), error_in_full);
  const std::string lines = lines_in_full(store);
  // Task 4, weekly with a one-character week, still gets a line.
  EXPECT_NE(lines.find("id=4\n"), std::string::npos) << lines;
  EXPECT_EQ(root.sb.read("/etc/crontab"), "SHELL=/bin/sh\nMAILTO=\"\"\n1 1 * * * root /bin/true\n" + lines);
  // One message for each section that does not convert (9: no run hour;
  // 2: an owner that is not a number).
  std::vector<std::string> log = log_texts(root.sb);
  std::size_t failed = 0;
  for (const std::string &l : log) failed += l.find("Init task from hash failed.") != std::string::npos;
  EXPECT_EQ(failed, 2u) << ::testing::PrintToString(log);
}

// Saves that splice, append or remove a section regenerate every line from
// the new store as a full conversion of it does.
struct SaveCase {
  const char *name;
  std::string store;
  long id;  // the task saved (-1: a new one), or removed when remove is set
  bool remove = false;
};

void PrintTo(const SaveCase &c, std::ostream *os) { *os << c.name; }

class SaveRegenerates : public ::testing::TestWithParam<SaveCase> {};

// Loads the stored task when the id is positive and starts a new one otherwise, makes it weekly at
// minute 44 on the days of "0011000" and saves it; when remove is set, it removes the task through
// the backend instead. The crontab must then hold its header line and exactly the lines a full
// conversion of the resulting store gives.
TEST_P(SaveRegenerates, TheLinesOfTheWholeNewStore) {
  const SaveCase &c = GetParam();
  SchedRoot root("SHELL=/bin/sh\n");
  root.sb.write("/tmp/scheduled_tasks", c.store);
  root.sb.write("/usr/vexa/etc/scheduled_tasks", c.store);
  root.enter();
  PVEXA_SCHED_TASK t = VEXASchedTaskAlloc();
  ASSERT_NE(t, nullptr);
  if (c.remove) {
    ASSERT_EQ(vexa::sched::vexaschedule_backend().del(c.id), 1);
  } else {
    if (c.id > 0) {
      ASSERT_EQ(VEXASchedTaskLoad(c.id, t), 0);
    }
    VEXASchedTaskSetRunMin(t, 44);
    VEXASchedTaskSetWeekly(t);
    VEXASchedTaskSetWeek(t, "0011000");
    ASSERT_EQ(VEXASchedTaskSave(t), 0);
  }
  VEXASchedTaskFree(t);
  const std::string store = root.sb.read("/tmp/scheduled_tasks");
  // The expected lines come from the store as the save left it, so this checks the regeneration
  // rather than which tasks the store holds.
  EXPECT_EQ(root.sb.read("/etc/crontab"), "SHELL=/bin/sh\n" + lines_in_full(store)) << store;
}

std::vector<SaveCase> save_cases() {
  auto task = [](long n, const std::string &type = "daily") {
    return section(n, with_line(full_body(type), "id", "id=" + std::to_string(n)));
  };
  const std::string three = task(1) + task(2, "weekly") + task(3, "monthly");
  std::string no_final_lf = three;
  no_final_lf.pop_back();
  // The cases edit at each position and add a task into a gap, at the end, into an empty store and
  // after a text cut by one character. They also edit among ids out of order, next to a section
  // only the full conversion handles and between stray text and comments, and remove at each
  // position.
  return {
      {"first_of_three", three, 1},
      {"middle_of_three", three, 2},
      {"last_of_three", three, 3},
      {"new_into_a_gap", task(1) + task(3), -1},
      {"new_at_the_end", three, -1},
      {"new_into_an_empty_store", "", -1},
      {"new_after_a_store_without_a_final_line_feed", no_final_lf, -1},
      {"out_of_order_ids", task(3) + task(1) + task(2), 1},
      {"with_a_section_left_to_the_full_conversion",
       task(1) + section(2, with_line(with_line(full_body(), "id", "id=2"), "owner", "owner=+2")) + task(3), 3},
      {"with_text_that_is_not_a_section", "# comment\n" + task(1) + "[broken\nx=y\n" + task(2), 2},
      {"with_a_comment_in_the_section", task(1) + task(2) + "; a comment\n" + task(3), 2},
      {"remove_first", three, 1, true},
      {"remove_middle", three, 2, true},
      {"remove_last", three, 3, true},
  };
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveRegenerates, ::testing::ValuesIn(save_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
