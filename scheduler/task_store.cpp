// Reading and writing the task store of the "vexaschedule" backend.
#include "scheduler/internal/task_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <cstring>
#include <limits>
#include <new>


#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/hash_owner.h"
#include "corelib/internal/read_text.h"
#include "corelib/internal/replace_file.h"
#include "corelib/internal/rewrite.h"
#include "corelib/internal/section_text.h"
#include "corelib/internal/section_write.h"
#include "corelib/internal/sep_pair.h"
#include "corelib/internal/text_lines.h"

namespace vexa::sched {

namespace {

// Keeps the first section of each name, in file order. The names are
// checked in one pass when they are listed in a strictly increasing order
// (shortest first, then by bytes: ids in ascending order), otherwise sorted.
void keep_first_of_each_name(std::vector<StoreSection> &sections) {
  auto before = [](std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  };
  bool distinct = true;
  for (std::size_t i = 1; i < sections.size() && distinct; ++i)
    distinct = before(sections[i - 1].name, sections[i].name);
  if (distinct) return;
  std::vector<std::size_t> order(sections.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return before(sections[a].name, sections[b].name);
  });
  std::vector<bool> repeated(sections.size());
  for (std::size_t k = 1; k < order.size(); ++k)
    repeated[order[k]] = sections[order[k]].name == sections[order[k - 1]].name;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (!repeated[i]) sections[kept++] = sections[i];
  sections.resize(kept);
}

}  // namespace

std::vector<StoreSection> split_sections(std::string_view text) {
  // Only lines that begin with "[" end a body or open a section, so the
  // walk goes from one such line to the next (memchr over the rest). Every
  // header opens a section here; a repeated name's sections go afterwards
  // (each body ends at the next such line whatever that line is).
  std::vector<StoreSection> out;
  StoreSection *cur = nullptr;
  const char *body_start = nullptr;
  const char *const begin = text.data();
  const char *const end = begin + text.size();
  const char *p = begin;
  while (p < end) {
    if (*p != '[' || (p != begin && p[-1] != '\n')) {
      p = static_cast<const char *>(std::memchr(p + 1, '[', static_cast<std::size_t>(end - p - 1)));
      if (!p) break;
      continue;
    }
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char *line_end = lf ? lf + 1 : end;
    std::string_view line(p, static_cast<std::size_t>(line_end - p));
    if (cur) {
      cur->body = std::string_view(body_start, static_cast<std::size_t>(p - body_start));
      cur = nullptr;
    }
    if (section::is_header(line)) {
      out.push_back({section::listed_name(line), {}});
      cur = &out.back();  // closed before the next push: every header begins with "["
      body_start = line_end;
    }
    p = line_end;
  }
  if (cur) cur->body = std::string_view(body_start, static_cast<std::size_t>(end - body_start));
  keep_first_of_each_name(out);
  return out;
}

void section_pairs(std::string_view body, SectionPairs &pairs) {
  pairs.clear();
  TextLines lines(body);
  std::string_view line, key, value;
  while (lines.next(line)) {
    if (section::sep_pair(line, key, value)) pairs.add(key, value);
  }
}

namespace {

// A regular file (not followed when it is a link), and for the working copy
// in /tmp one of this user's own.
bool usable_copy(const char *path) {
  struct stat st {};
  if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return path != kStorePath || st.st_uid == ::geteuid();
}

// True when the regular file at path holds exactly `text`, compared piece
// by piece as it is read. False also when it cannot be read (the caller
// then reads it as a whole, which reports that).
bool holds_exactly(const char *path, std::string_view text) {
  UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) != text.size())
    return false;
  char buf[32768];
  std::size_t off = 0;
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    std::size_t got = static_cast<std::size_t>(n);
    if (got > text.size() - off || std::memcmp(buf, text.data() + off, got) != 0) return false;
    off += got;
  }
  return off == text.size();
}

}  // namespace

const char *store_read_path() {
  if (usable_copy(kStorePath)) return kStorePath;
  if (usable_copy(kStorePersistentPath)) return kStorePersistentPath;
  return nullptr;
}

bool StoreText::read() {
  path_ = store_read_path();
  if (!path_) return true;
  if (!read_text(src_[0], path_, ERR_FILE_WRITE)) return false;
  src_[0].close();
  return true;
}

bool StoreText::read_for_change() {
  if (!read()) return false;
  sections_ = split_sections(text());
  if (path_ != kStorePath || !usable_copy(kStorePersistentPath)) return true;
  // Equal bytes hold as many tasks: nothing to count, and no copy of the
  // persistent copy kept in memory.
  if (holds_exactly(kStorePersistentPath, src_[0].text())) return true;
  SourceFile &persistent = src_[1];
  if (!read_text(persistent, kStorePersistentPath, ERR_FILE_WRITE)) return false;
  persistent.close();
  std::size_t working = sections_.size();
  std::vector<StoreSection> kept = split_sections(persistent.text());
  if (working >= kept.size()) return true;
  VEXA_LOG("[%s] holds %zu tasks, [%s] %zu: starting from [%s]. ", kStorePath, working,
           kStorePersistentPath, kept.size(), kStorePersistentPath);
  chosen_ = 1;
  path_ = kStorePersistentPath;
  sections_ = std::move(kept);
  return true;
}

namespace {

// Owner and mode as vexa::begin_replace gives them: never taken through a
// link, nor from a file someone else planted in /tmp; otherwise this user's
// and 0644.
bool put_in_place(const char *target, std::initializer_list<std::string_view> pieces) {
  Rewrite rw;
  bool ok = begin_replace(rw, target, 0644);
  for (std::string_view piece : pieces) ok = ok && rw.write(piece);
  if (ok && rw.commit()) return true;
  VEXA_LOG_STATE("Copy sched conf failed. [%s] -> [%s] ", rw.temp_path(), target);
  return false;
}

}  // namespace

bool put_working_copy(std::string_view text) { return put_in_place(kStorePath, {text}); }

bool write_store(std::string_view text) {
  return put_in_place(kStorePersistentPath, {text}) && put_in_place(kStorePath, {text});
}

bool write_store(const StoreEdit &edit) {
  return put_in_place(kStorePersistentPath, {edit.head, edit.middle, edit.tail}) &&
         put_in_place(kStorePath, {edit.head, edit.middle, edit.tail});
}

long next_task_id(const std::vector<StoreSection> &sections) {
  std::vector<long> ids;
  ids.reserve(sections.size());
  for (const StoreSection &s : sections) {
    long id = 0;
    auto [p, ec] = std::from_chars(s.name.data(), s.name.data() + s.name.size(), id);
    if (ec == std::errc() && p == s.name.data() + s.name.size() && id > 0) ids.push_back(id);
  }
  if (ids.empty()) return 1;
  std::sort(ids.begin(), ids.end());
  if (ids.front() >= 2) return 1;
  for (std::size_t i = 0; i + 1 < ids.size(); ++i)
    if (ids[i + 1] - ids[i] > 1) return ids[i] + 1;
  return ids.back() < std::numeric_limits<long>::max() ? ids.back() + 1 : 0;
}

namespace {

// The store text with the section `name` replaced (or removed when hash is
// null) by splicing, when `sections` shows the one place of the rewrite:
// the section's header is the only one of that name and its old body holds
// no comment line (the rewrite keeps those). False when it does not apply.
bool splice_section(std::string_view text, const std::vector<StoreSection> &sections,
                    const char *name, const VLIBSZHASH *hash, StoreEdit &edit, bool &found) {
  const StoreSection *s = nullptr;
  for (const StoreSection &c : sections)
    if (c.name == name) {
      s = &c;
      break;
    }
  if (!s) {
    // No header lists the name, so none names the section.
    found = false;
    edit.head = text;
    return true;
  }
  const char *const begin = text.data();
  const char *const end = begin + text.size();
  const char *header = s->name.data() - 1;  // a header line begins with "["
  const std::size_t name_len = s->name.size();
  // The rewrite ends at the next header line; any later header of the same
  // name would be rewritten too.
  const char *span_end = end;
  for (const char *p = s->body.data(); p < end;) {
    p = static_cast<const char *>(std::memchr(p, '[', static_cast<std::size_t>(end - p)));
    if (!p) break;
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char *line_end = lf ? lf + 1 : end;
    if (p[-1] == '\n') {
      std::string_view line(p, static_cast<std::size_t>(line_end - p));
      if (static_cast<std::size_t>(end - p) > name_len + 1 && p[name_len + 1] == ']' &&
          std::string_view(p + 1, name_len) == s->name)
        return false;  // a repeated section (or a header like it)
      if (span_end == end && section::is_header(line)) span_end = p;
    }
    p = line_end;
  }
  TextLines lines(std::string_view(s->body.data(), static_cast<std::size_t>(span_end - s->body.data())));
  std::string_view line;
  while (lines.next(line))
    if (is_comment_line(line)) return false;
  found = true;
  edit.head = std::string_view(begin, static_cast<std::size_t>(header - begin));
  if (hash) section::append_section(edit.middle, name, hash, nullptr);
  edit.tail = std::string_view(span_end, static_cast<std::size_t>(end - span_end));
  return true;
}

}  // namespace

bool store_with_task(std::string_view text, const std::vector<StoreSection> *sections, long id,
                     const VEXA_SCHED_TASK *task, std::string &out, bool &found) {
  StoreEdit edit;
  if (!store_with_task(text, sections, id, task, edit, found)) return false;
  try {
    out = edit.joined();
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool store_with_task(std::string_view text, const std::vector<StoreSection> *sections, long id,
                     const VEXA_SCHED_TASK *task, StoreEdit &edit, bool &found) {
  char name[32];
  std::snprintf(name, sizeof name, "%ld", id);
  HashOwner hash(task ? VLIBCSzHashAlloc(1024) : nullptr);
  if (task) {
    if (!hash) {
      VEXA_LOG_STATE("VLIBCSzHashAlloc failed.");
      return false;
    }
    if (!task_to_hash(*task, hash.address())) {
      VEXA_LOG_STATE("Init hash from task failed. ");
      return false;
    }
  }
  try {
    if (!(sections && splice_section(text, *sections, name, hash.get(), edit, found))) {
      if (!section::modify_section_text(text, name, nullptr, hash.get(), nullptr,
                                        task != nullptr, edit.whole, found)) {
        VEXA_LOG_STATE("Save section [%s] to [%s] failed. ", name, kStorePath);
        return false;
      }
      edit.head = edit.whole;
    }
    if (task && !found) {
      // Appended as VLIBCFileAddSection does: after a line feed when the
      // text does not end with one (an empty store starts with an empty line).
      if (edit.head.empty() || edit.head.back() != '\n') edit.middle += '\n';
      section::append_section(edit.middle, name, hash.get(), nullptr);
    }
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    VEXA_LOG_STATE("Add section [%s] to [%s] failed. ", name, kStorePath);
    return false;
  }
  return true;
}

}  // namespace vexa::sched
