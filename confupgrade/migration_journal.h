// The journal of the migration run of one upgrade (docs/migration-journal.md).
//
// The start-up run records every row that succeeded, so a run cut short
// (power, watchdog, kill) resumes at the next start instead of running the
// rows done again. The journal belongs to one upgrade: the content of the
// previous version file and of this system's version file. Rows due at every
// start (build 0 and the second table) are recorded for the current boot only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "confupgrade/config_upgrade.h"
#include "confupgrade/row_undo.h"

namespace vexa::confupgrade {

// Persistent, on the root file system, in the appliance's own settings folder.
inline constexpr const char *kJournalPath = "/usr/vexa/etc/migration.journal";
inline constexpr const char *kThisVersionFile = "/etc.defaults/VERSION";
inline constexpr const char *kBootIdPath = "/proc/sys/kernel/random/boot_id";

class Journal {
 public:
  // Loads the journal; one of another upgrade counts as empty, as do the
  // every-boot records of another boot. `boot_id` empty: unknown boot.
  void load(std::string upgrade, std::string boot_id);
  bool done(std::string_view row) const;
  // Records a succeeded row. A row with an undo record (row_undo.h), or one
  // recorded `at_once`, is written at once through the rewrite protocol, an
  // undo record dropped in the same write; false (logged) when it could not
  // be written. The record of any other row goes with the next write
  // (begin_row, the next record written at once, end_run). An every-boot row
  // of an unknown boot is not recorded.
  bool record(std::string_view row, bool every_boot, bool at_once = false);

  // A run marks the journal while it runs; a mark found at load means the
  // last run was cut short.
  bool interrupted() const { return interrupted_; }
  bool begin_run();
  void end_run();

  // Saves the files of a row before it runs; false (logged) when the
  // journal could not be written: the row then runs without a record.
  bool begin_row(RowUndo undo);
  // A failed row: its record goes, nothing is put back.
  void abandon_row();
  // Puts back the files of a row that was cut short (the record of the
  // last run), then drops the record. False when nothing was pending.
  bool restore_pending();

  const std::string &upgrade() const { return upgrade_; }

 private:
  bool write();

  std::string upgrade_;
  std::string boot_;
  std::vector<std::string> done_;        // rows of the upgrade
  std::vector<std::string> boot_done_;   // every-boot rows of this boot
  bool interrupted_ = false;             // the mark was there at load
  bool running_ = false;                 // this run's mark is written
  bool has_undo_ = false;
  bool unwritten_ = false;               // records held for the next write
  RowUndo undo_;
};

// Key of the upgrade: the content of `version_file` and of kThisVersionFile
// (a missing file reads as empty), as 16 hexadecimal digits.
std::string upgrade_key(const char *version_file);
// The kernel's boot id, or "" when it cannot be read.
std::string current_boot_id();

// True when the row runs for the previous build and the event.
bool row_due(const UPDT_MIGRATION &row, uint32_t build, int event);

// The start-up walk: UPDTRunMigrations that skips the rows the journal holds
// and records those that succeed.
int run_migrations_journaled(uint32_t build, int event, int withBootTable, Journal &journal);
// How many rows that walk would run.
int pending_rows(uint32_t build, int event, int withBootTable, const Journal &journal);

// Removes the temporary files ("<target>.XXXXXX") an interrupted run left
// beside the files the migrations rewrite (only those targets).
void remove_stale_temporaries();
// The same for the journal's own temporary files.
void remove_journal_temporaries();
// True for the files remove_stale_temporaries looks beside.
bool is_rewrite_target(std::string_view path);

}  // namespace vexa::confupgrade
