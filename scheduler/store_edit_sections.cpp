// The sections of a store text after an edit, taken from the split of the
// text before it, so that a save splits the store once.
#include <functional>

#include "scheduler/internal/task_store.h"

namespace vexa::sched {

bool sections_after_edit(std::string_view text, const std::vector<StoreSection> &sections,
                         const StoreEdit &edit, std::vector<StoreSection> &out) {
  // The pieces of a splice or an append: head from the start of the text,
  // tail up to its end, a new part made of whole lines that is a section of
  // its own.
  const char *const begin = text.data();
  const char *const end = begin + text.size();
  if (!begin || edit.head.data() != begin) return false;
  const char *const head_end = begin + edit.head.size();
  if (!edit.middle.empty() && (edit.middle.front() != '[' || edit.middle.back() != '\n'))
    return false;
  const bool has_tail = !edit.tail.empty();
  if (has_tail && (std::less<const char *>()(edit.tail.data(), head_end) ||
                   edit.tail.data() + edit.tail.size() != end))
    return false;
  std::vector<StoreSection> added = split_sections(edit.middle);
  out.clear();
  out.reserve(sections.size() + added.size());
  // Header lines begin the sections of the head, the changed part (one
  // header: the section replaced or removed) and the tail.
  std::less<const char *> before;
  std::size_t i = 0;
  for (; i < sections.size() && before(sections[i].name.data(), head_end); ++i) out.push_back(sections[i]);
  out.insert(out.end(), added.begin(), added.end());
  if (has_tail)
    for (; i < sections.size(); ++i)
      if (!before(sections[i].name.data(), edit.tail.data())) out.push_back(sections[i]);
  return true;
}

}  // namespace vexa::sched
