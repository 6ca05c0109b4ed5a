// The migration journal: load, lookup, record.
#include "confupgrade/migration_journal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <vlibc/error.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/rewrite.h"

namespace vexa::confupgrade {

namespace {

constexpr std::string_view kMagic = "vexa migration journal 1";
constexpr std::string_view kUpgradeTag = "upgrade ";
constexpr std::string_view kBootTag = "boot ";
constexpr std::string_view kDoneTag = "done ";
constexpr std::string_view kBootDoneTag = "boot-done ";
constexpr std::string_view kRunningLine = "running";
constexpr std::string_view kUndoTag = "undo ";

// The whole file, or "" when it cannot be read.
std::string read_whole(const char *path) {
  SourceFile src;
  if (src.open(path) != SourceFile::Open::kOk || !src.read_all(ERR_FILE_OPEN)) {
    return {};
  }
  return std::string(src.text());
}

void fnv1a(uint64_t &h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
}

bool has(const std::vector<std::string> &rows, std::string_view row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

}  // namespace

std::string upgrade_key(const char *version_file) {
  uint64_t h = 0xcbf29ce484222325ULL;
  const std::string previous = read_whole(version_file);
  fnv1a(h, previous);
  fnv1a(h, std::string_view("\0", 1));
  fnv1a(h, read_whole(kThisVersionFile));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

std::string current_boot_id() {
  std::string id = read_whole(kBootIdPath);
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  // Anything but a plain token cannot be a boot id: the boot stays unknown.
  if (id.find_first_of(" \t\n") != std::string::npos) return {};
  return id;
}

void Journal::load(std::string upgrade, std::string boot_id) {
  upgrade_ = std::move(upgrade);
  boot_ = std::move(boot_id);
  done_.clear();
  boot_done_.clear();
  interrupted_ = running_ = has_undo_ = unwritten_ = false;
  undo_ = RowUndo{};
  const std::string text = read_whole(kJournalPath);
  std::string_view rest = text;
  bool ours = false, this_boot = false, first = true;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) break;  // a torn last line is ignored
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    if (first) {
      if (line != kMagic) return;
      first = false;
    } else if (line == kRunningLine) {
      interrupted_ = running_ = true;  // the mark stays until end_run()
    } else if (line.starts_with(kUpgradeTag)) {
      ours = line.substr(kUpgradeTag.size()) == upgrade_;
      if (!ours) return;  // another upgrade: a fresh journal
    } else if (line.starts_with(kBootTag)) {
      this_boot = !boot_.empty() && line.substr(kBootTag.size()) == boot_;
    } else if (ours && line.starts_with(kDoneTag)) {
      done_.emplace_back(line.substr(kDoneTag.size()));
    } else if (ours && this_boot && line.starts_with(kBootDoneTag)) {
      boot_done_.emplace_back(line.substr(kBootDoneTag.size()));
    } else if (ours && line.starts_with(kUndoTag)) {
      RowUndo u;
      u.row = line.substr(kUndoTag.size());
      if (!parse_undo(rest, u)) return;  // torn: nothing to put back
      undo_ = std::move(u);
      has_undo_ = true;
    }
  }
}

bool Journal::done(std::string_view row) const { return has(done_, row) || has(boot_done_, row); }

bool Journal::record(std::string_view row, bool every_boot, bool at_once) {
  const bool had_undo = has_undo_;
  has_undo_ = false;
  if (every_boot) {
    if (boot_.empty()) return had_undo ? write() : true;
    boot_done_.emplace_back(row);
  } else {
    done_.emplace_back(row);
  }
  // A row without an undo record runs again safely from whatever a kill
  // leaves: its record goes with the journal's next write (the next row that
  // saves its files, or the end of the run). A row with one drops it in the
  // same write that records the row, so its files are never put back once
  // it is done.
  if (!had_undo && !at_once) {
    unwritten_ = true;
    return true;
  }
  return write();
}

bool Journal::begin_run() {
  if (running_) return true;  // still marked by the run cut short
  running_ = true;
  return write();
}

void Journal::end_run() {
  if (!running_ && !unwritten_) return;
  running_ = false;
  (void)write();
}

bool Journal::begin_row(RowUndo undo) {
  undo_ = std::move(undo);
  has_undo_ = true;
  if (write()) return true;
  has_undo_ = false;
  return false;
}

void Journal::abandon_row() {
  if (!has_undo_) return;
  has_undo_ = false;
  (void)write();
}

bool Journal::restore_pending() {
  if (!has_undo_) return false;
  VEXA_LOG("row %s was cut short: putting back the files it changes", undo_.row.c_str());
  if (!restore_undo(undo_)) return true;  // the record stays: tried again at the next run
  has_undo_ = false;
  (void)write();
  return true;
}

bool Journal::write() {
  std::string text;
  text.append(kMagic).append("\n");
  if (running_) text.append(kRunningLine).append("\n");
  text.append(kUpgradeTag).append(upgrade_).append("\n");
  if (!boot_.empty()) text.append(kBootTag).append(boot_).append("\n");
  for (const auto &r : done_) text.append(kDoneTag).append(r).append("\n");
  for (const auto &r : boot_done_) text.append(kBootDoneTag).append(r).append("\n");
  if (has_undo_) append_undo(text, undo_);
  Rewrite rw;
  if (!rw.create(kJournalPath, ::geteuid(), ::getegid(), 0644) || !rw.write(text) || !rw.commit()) {
    VEXA_LOG("failed to write the migration journal %s (%m)", kJournalPath);
    return false;  // records not written stay for the next write
  }
  unwritten_ = false;
  return true;
}

}  // namespace vexa::confupgrade
