// The parameter table of the task record: one row per store key, in store
// order. It drives both conversions between a task and the key-value pairs
// of its store section.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <vlibc/hash.h>
#include <vexasched/task.h>

namespace vexa::sched {

enum class Conv {
  kSignedLong,     // "%ld", read with strtol (trailing characters ignored)
  kSignedInt,      // the same into an int field
  kUnsignedStrict, // "%lu", read strictly: trailing characters fail the row
  kText,           // copied and cut to the field
  kState,          // "disabled" 0, "enabled" 1, "NotExisted" 2
  kType,           // "once" 0 ... "yearly" 4
};

struct Param {
  const char *key;
  bool read;        // taken from and written to a store section
  bool required;    // a section without it is rejected
  const char *def;  // value for an absent key and for new tasks
  Conv conv;
  std::size_t offset;  // of the field in VEXA_SCHED_TASK
  std::size_t size;    // of a text field
};

std::span<const Param> params();

// Pairs of one store section, as views into the store's text; a later line of
// the same key wins.
class SectionPairs {
 public:
  void clear() { pairs_.clear(); }
  void add(std::string_view key, std::string_view value) { pairs_.emplace_back(key, value); }
  std::optional<std::string_view> find(std::string_view key) const {
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
      if (it->first == key) return it->second;
    return std::nullopt;
  }

 private:
  std::vector<std::pair<std::string_view, std::string_view>> pairs_;
};

// Fills the task from a section (rows with "read"; absent optional keys take
// their default) and decodes "cmd" from Base64. False (logged, error state
// recorded) when a required key is missing, a number does not convert or
// "cmd" is not Base64.
bool task_from_pairs(const SectionPairs &pairs, VEXA_SCHED_TASK &task);
bool task_from_hash(const VLIBSZHASH *pHash, VEXA_SCHED_TASK &task);

// Stores the task's "read" rows in *ppHash, "cmd" Base64-encoded, every line
// feed of a value replaced by a blank. False (logged) on failure.
bool task_to_hash(const VEXA_SCHED_TASK &task, PVLIBSZHASH *ppHash);

}  // namespace vexa::sched
