// The task store of the "vexaschedule" backend: a sectioned file, one
// section per task named by its id, in /tmp (the working copy every lookup
// reads) and under /usr/vexa/etc (the persistent copy).
//
// Writers hold kTaskStoreLock from reading the store to putting both copies
// and the crontab's task lines in place, so no change is lost and no id is
// given twice. Each copy is replaced through the rewrite protocol (a new file
// beside it, synced, renamed over it): a reader sees the old or the new
// store, never a half-written one, and nothing in /tmp is opened for writing
// by a predictable name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <vexasched/task.h>

#include "corelib/internal/rewrite.h"
#include "scheduler/internal/crond.h"
#include "scheduler/internal/task_params.h"

namespace vexa::sched {

inline constexpr const char *kStorePath = "/tmp/scheduled_tasks";
inline constexpr const char *kStorePersistentPath = "/usr/vexa/etc/scheduled_tasks";

// One section of the store's text (the first one of each name).
struct StoreSection {
  std::string_view name;
  std::string_view body;  // the lines after the header up to the next line that begins with "["
};

// The sections of a store text in file order.
std::vector<StoreSection> split_sections(std::string_view text);

// The pairs of a section body.
void section_pairs(std::string_view body, SectionPairs &pairs);

// The copy lookups read: the working copy when it is a regular file of this
// user's own; otherwise (after a reboot /tmp is empty; a link, FIFO or another
// user's file planted in /tmp is never read) the persistent copy when it is a
// regular file; null when there is neither.
const char *store_read_path();

// The store's content, read once (no copy is made of it).
class StoreText {
 public:
  // Reads the copy store_read_path() names; no copy reads as empty.
  // False (error state recorded) when it cannot be read.
  bool read();
  // For a writer holding kTaskStoreLock: as read(), and when the working copy
  // holds fewer tasks than the persistent copy (its last write failed after
  // the persistent copy was written, or it was cut short), the persistent
  // copy is taken instead, so no task is lost by the next write (logged).
  bool read_for_change();
  // The sections of text(), split once by read_for_change().
  const std::vector<StoreSection> &sections() const { return sections_; }
  std::string_view text() const { return path_ ? src_[chosen_].text() : std::string_view{}; }
  // True when the working copy must be put back (the text came from the
  // persistent copy, or there was no store at all).
  bool working_copy_stale() const { return path_ != kStorePath; }

 private:
  SourceFile src_[2];  // the copy read first, the persistent copy when it is taken instead
  int chosen_ = 0;
  const char *path_ = nullptr;
  std::vector<StoreSection> sections_;
};

// Puts the text in place as the working copy (created fresh: whatever stood
// at its name is replaced, never written through). False, logged, on failure.
bool put_working_copy(std::string_view text);

// A new store text in three pieces, so that the text of a save is not copied
// whole: the unchanged text before the changed section, its new text (with
// its header; what is appended for a new section), the unchanged text after
// it. A text rewritten line by line is held whole (in `whole`, viewed by
// head). Not to be copied or moved: head may view `whole`.
struct StoreEdit {
  std::string_view head, tail;
  std::string middle;
  std::string whole;
  StoreEdit() = default;
  StoreEdit(const StoreEdit &) = delete;
  StoreEdit &operator=(const StoreEdit &) = delete;
  std::string joined() const {
    std::string out;
    out.reserve(head.size() + middle.size() + tail.size());
    out.append(head).append(middle).append(tail);
    return out;
  }
};

// Puts text in place as the persistent copy and then as the working copy.
// False, logged with the copy message, when either fails.
bool write_store(std::string_view text);
bool write_store(const StoreEdit &edit);

// The id the next created task gets: 1 without tasks or when 1 is free,
// otherwise one more than the first id followed by a gap, or than the last;
// 0 when there is no id left.
long next_task_id(const std::vector<StoreSection> &sections);

// The text with the section of `id` replaced by the task's pairs (appended
// when there is none), or removed when task is null. `found` tells whether
// the store had that section. `sections` (of text, when given) lets the
// common case be spliced instead of rewriting the text line by line.
// False (logged) on failure.
bool store_with_task(std::string_view text, const std::vector<StoreSection> *sections, long id,
                     const VEXA_SCHED_TASK *task, StoreEdit &edit, bool &found);
bool store_with_task(std::string_view text, const std::vector<StoreSection> *sections, long id,
                     const VEXA_SCHED_TASK *task, std::string &out, bool &found);

// Reads the store and the stored task `id`. Returns 1 found, 0 no such
// section, -1 failure (logged).
int store_get_task(long id, VEXA_SCHED_TASK &task);

// The sections of the text an edit of `text` makes (as split_sections would
// split edit.joined()): the sections of `text` before and after the changed
// one, with the new section's (views into edit.middle) between them. False
// when the edit is not the unchanged text around a new part that begins a
// line (the text was rewritten line by line, or the new part begins with the
// line feed a store without a final one needs); the caller splits the joined
// text then.
bool sections_after_edit(std::string_view text, const std::vector<StoreSection> &sections,
                         const StoreEdit &edit, std::vector<StoreSection> &out);

// Reading the values of a task's crontab line from its section body (the
// pairs of section_pairs, converted as task_from_pairs converts them).
enum class SectionLine {
  kLine,    // the task converts and is enabled: `fields` are its line's values
  kNoLine,  // the task converts and is not enabled
  kUnsure,  // the section is left to task_from_pairs (it may fail to convert,
            // or holds what only that conversion reads exactly)
};
SectionLine read_line_fields(std::string_view body, TaskLineFields &fields);

// The task lines of the crontab from the sections of the store, and the
// crontab put in place with them (VEXASchedSyncCrontab on a store already
// read and split).
int sync_crontab_from(const std::vector<StoreSection> &sections);

}  // namespace vexa::sched
