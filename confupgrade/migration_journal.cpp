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
    } else if (line.starts_with(kUpgradeTag)) {
      ours = line.substr(kUpgradeTag.size()) == upgrade_;
      if (!ours) return;  // another upgrade: a fresh journal
    } else if (line.starts_with(kBootTag)) {
      this_boot = !boot_.empty() && line.substr(kBootTag.size()) == boot_;
    } else if (ours && line.starts_with(kDoneTag)) {
      done_.emplace_back(line.substr(kDoneTag.size()));
    } else if (ours && this_boot && line.starts_with(kBootDoneTag)) {
      boot_done_.emplace_back(line.substr(kBootDoneTag.size()));
    }
  }
}

bool Journal::done(std::string_view row) const { return has(done_, row) || has(boot_done_, row); }

bool Journal::record(std::string_view row, bool every_boot) {
  if (every_boot) {
    if (boot_.empty()) return true;
    boot_done_.emplace_back(row);
  } else {
    done_.emplace_back(row);
  }
  std::string text;
  text.append(kMagic).append("\n");
  text.append(kUpgradeTag).append(upgrade_).append("\n");
  if (!boot_.empty()) text.append(kBootTag).append(boot_).append("\n");
  for (const auto &r : done_) text.append(kDoneTag).append(r).append("\n");
  for (const auto &r : boot_done_) text.append(kBootDoneTag).append(r).append("\n");
  Rewrite rw;
  if (!rw.create(kJournalPath, ::geteuid(), ::getegid(), 0644) || !rw.write(text) || !rw.commit()) {
    VEXA_LOG("failed to write the migration journal %s (%m)", kJournalPath);
    return false;
  }
  return true;
}

}  // namespace vexa::confupgrade
