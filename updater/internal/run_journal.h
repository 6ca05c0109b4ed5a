// The run journal: what an update run has done to the boot media, kept in
// "<update dir>/update.journal" (format: docs/run-journal.md), so that the
// next run can tell an interrupted update and put the saved originals back.
#pragma once

#include <string>
#include <vector>

#include <bootmedia/recovery.h>

namespace updt {

#define UPDT_JOURNAL_FILE "update.journal"

struct RunJournal {
  enum class State {
    kNone,         // no journal: no run left anything behind
    kSaving,       // the originals are being saved; the boot media untouched
    kSaved,        // the originals are saved; the boot media still as they were
    kFlashing,     // the boot media are being changed
    kRollingBack,  // the boot media are being put back
    kClean,        // the run ended cleanly; the saved copies may go
  };
  State state = State::kNone;
  std::string started;  // "YYYY/MM/DD HH:MM:SS" of the run that wrote it
  std::string from;     // installed version, "4.0-2198"
  std::string to;       // update's version
  std::string step;     // the last step done, for people
  std::string dirDev;   // flash directory device (flash models)
  std::vector<UPDT_SAVED_PARTITION> parts;
  std::vector<UPDT_SAVED_IMAGE> images;
  // The run that wrote it ended (its history line is written) with this
  // result; -1 while it runs. Only a journal of a run that did not end
  // stands for an interrupted run.
  int ended = -1;
  // SHA-256 of the journal's bytes, as read (not written).
  std::string digest;

  // True when the boot media may differ from the saved originals.
  bool unfinished() const { return state == State::kFlashing || state == State::kRollingBack; }
  // True when the run that wrote it was cut short.
  bool interrupted() const { return state != State::kNone && state != State::kClean && ended < 0; }
};

const char *state_name(RunJournal::State s);

// Reads the journal at `path`: true with kNone when there is none, true with
// its content, or false when it is there but cannot be read or understood.
bool journal_read(const std::string &path, RunJournal &j);

// The journal's bytes as journal_write writes them.
std::string journal_text(const RunJournal &j);

// Writes `text` (journal_text) through the rewrite protocol and syncs the
// directory.
bool journal_write(const std::string &path, const std::string &text);

}  // namespace updt
