// The values of a task's crontab line read straight from its store section,
// for the regeneration of every task line: one walk over the section's
// lines, no task record filled and nothing allocated. A section whose
// conversion to a task could fail, or whose lines hold a NUL byte, is left
// to the full conversion (read_line_fields says so), so the lines, messages
// and error state of the regeneration are those of converting every task.
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "corelib/internal/keyvalue_line.h"
#include "corelib/internal/sep_pair.h"
#include "corelib/internal/vexa_crypt.h"
#include "scheduler/internal/task_store.h"

namespace vexa::sched {
namespace {

// The keys a section must have for its task to be read (required rows), the
// numbers whose strict conversion can fail, and what the line needs.
enum Slot {
  kId,
  kOwner,
  kStartYear,
  kStartMonth,
  kStartDay,
  kRunHour,
  kRunMin,
  kRepeatHour,
  kLastWorkHour,
  kName,
  kApp,
  kAppName,
  kAction,
  kWeek,
  kCmd,
  kState,
  kType,
  kSlotCount
};

constexpr std::array<std::string_view, kSlotCount> kSlotKeys = {
    "id",     "owner", "start year", "start month", "start day", "run hour",
    "run min", "repeat hour", "last work hour", "name", "app", "app name",
    "action", "week", "cmd", "state", "type",
};

int slot_of(std::string_view k) {
  switch (k.size()) {
    case 2:
      if (k == "id") return kId;
      break;
    case 3:
      if (k == "app") return kApp;
      if (k == "cmd") return kCmd;
      break;
    case 4:
      if (k == "name") return kName;
      if (k == "type") return kType;
      if (k == "week") return kWeek;
      break;
    case 5:
      if (k == "owner") return kOwner;
      if (k == "state") return kState;
      break;
    case 6:
      if (k == "action") return kAction;
      break;
    case 7:
      if (k == "run min") return kRunMin;
      break;
    case 8:
      if (k == "run hour") return kRunHour;
      if (k == "app name") return kAppName;
      break;
    case 9:
      if (k == "start day") return kStartDay;
      break;
    case 10:
      if (k == "start year") return kStartYear;
      break;
    case 11:
      if (k == "start month") return kStartMonth;
      if (k == "repeat hour") return kRepeatHour;
      break;
    case 14:
      if (k == "last work hour") return kLastWorkHour;
      break;
    default:
      break;
  }
  return -1;
}

// Required flag and default of each slot, from the parameter table.
struct SlotRow {
  bool required = false;
  std::string_view def;
};

const std::array<SlotRow, kSlotCount> &slot_rows() {
  static const std::array<SlotRow, kSlotCount> rows = [] {
    std::array<SlotRow, kSlotCount> r{};
    for (const Param &p : params())
      for (std::size_t i = 0; i < kSlotCount; ++i)
        if (p.read && kSlotKeys[i] == p.key) r[i] = {p.required, p.def};
    return r;
  }();
  return rows;
}

// Digits only, few enough that no conversion can overflow: the value the
// table's conversion gives. Anything else is left to that conversion.
template <typename T> bool plain_number(std::string_view v, T &out) {
  if (v.empty() || v.size() > static_cast<std::size_t>(std::numeric_limits<T>::digits10)) return false;
  T n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = static_cast<T>(n * 10 + static_cast<T>(c - '0'));
  }
  out = n;
  return true;
}

// The decoder's alphabet, as a table (one look-up a character).
constexpr std::array<signed char, 256> kSextet = [] {
  std::array<signed char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<signed char>(crypt::base64_sextet(static_cast<unsigned char>(c)));
  return t;
}();

// Base64 the decoder takes: alphabet characters, then at most two "="
// completing the last group, or a last group of two or three characters
// without padding. (What it decodes needs no more room than the field has.)
bool plain_base64(std::string_view v) {
  std::size_t pad = 0;
  while (pad < 2 && pad < v.size() && v[v.size() - 1 - pad] == '=') ++pad;
  const std::size_t body = v.size() - pad;
  for (std::size_t i = 0; i < body; ++i)
    if (kSextet[static_cast<unsigned char>(v[i])] < 0) return false;
  if (pad != 0) return body % 4 == 4 - pad;
  return body % 4 != 1;
}

// The characters kv::trim may take off the ends of a text (blanks, and a
// double quote where a pair of them encloses it).
constexpr std::array<bool, 256> kTrimmable = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {' ', '\t', '\r', '\n', '"'}) t[c] = true;
  return t;
}();

// kv::trim, with the common case (nothing to take off) decided at once.
inline std::string_view trimmed(std::string_view s) {
  if (s.empty() || kTrimmable[static_cast<unsigned char>(s.front())] ||
      kTrimmable[static_cast<unsigned char>(s.back())])
    return kv::trim(s);
  return s;
}

constexpr std::string_view kTypeNames[] = {"once", "daily", "weekly", "monthly", "yearly"};

}  // namespace

SectionLine read_line_fields(std::string_view body, TaskLineFields &f) {
  if (body.empty()) return SectionLine::kUnsure;  // no required key
  const char *p = body.data();
  const char *const end = p + body.size();
  if (std::memchr(p, '\0', body.size())) return SectionLine::kUnsure;
  std::array<std::string_view, kSlotCount> raw{};
  std::array<bool, kSlotCount> have{};
  while (p < end) {
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char *line_end = lf ? lf + 1 : end;
    const char *eq = static_cast<const char *>(std::memchr(p, '=', static_cast<std::size_t>(line_end - p)));
    std::string_view key;
    if (eq) key = trimmed(std::string_view(p, static_cast<std::size_t>(eq - p)));
    if (key.empty()) {
      // Not a pair: recorded in the error state as reading the pairs does.
      std::string_view k, v;
      (void)section::sep_pair(std::string_view(p, static_cast<std::size_t>(line_end - p)), k, v);
    } else if (int slot = slot_of(key); slot >= 0) {
      // Without its line feed (a blank, trimmed off anyway).
      const char *value_end = lf ? lf : end;
      raw[static_cast<std::size_t>(slot)] = std::string_view(eq + 1, static_cast<std::size_t>(value_end - eq - 1));
      have[static_cast<std::size_t>(slot)] = true;  // a later line of the key wins
    }
    p = line_end;
  }
  const auto &rows = slot_rows();
  std::array<std::string_view, kSlotCount> value{};
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (have[i]) value[i] = trimmed(raw[i]);
    else if (rows[i].required) return SectionLine::kUnsure;
    else value[i] = rows[i].def;
  }
  unsigned long owner = 0, year = 0;
  if (!plain_number(value[kId], f.id) || !plain_number(value[kOwner], owner) ||
      !plain_number(value[kStartYear], year) || !plain_number(value[kStartMonth], f.startMonth) ||
      !plain_number(value[kStartDay], f.startDay) || !plain_number(value[kRunHour], f.runHour) ||
      !plain_number(value[kRunMin], f.runMin) || !plain_number(value[kRepeatHour], f.repeatHour) ||
      !plain_number(value[kLastWorkHour], f.lastWorkHour))
    return SectionLine::kUnsure;
  // The command as its field holds it (cut to the field) must decode.
  std::string_view cmd = value[kCmd].substr(0, sizeof(VEXA_SCHED_TASK::cmd) - 1);
  if (!plain_base64(cmd)) return SectionLine::kUnsure;
  // A state name that is not listed leaves the task "NotExisted": no line.
  if (value[kState] != "enabled") return SectionLine::kNoLine;
  f.type = VEXA_SCHED_TYPE_ONCE;  // an unlisted type name leaves it once
  for (std::size_t i = 0; i < std::size(kTypeNames); ++i)
    if (value[kType] == kTypeNames[i]) f.type = static_cast<int>(i);
  // The week field holds the first seven characters; the rest of it is zero.
  std::string_view week = value[kWeek];
  for (std::size_t d = 0; d < sizeof f.week; ++d) f.week[d] = d < week.size() ? week[d] : '\0';
  return SectionLine::kLine;
}

}  // namespace vexa::sched
