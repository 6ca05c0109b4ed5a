// The undo record of one row (docs/migration-journal.md, "Undo records").
//
// A row made of several changes, or whose change a second run would repeat
// (an append, a move of lines), is not safe to run again from the state a
// kill leaves. Before such a row runs, the files it may change are saved in
// the journal; a run that finds the record of a row that did not end puts
// those files back first, so the row runs again from the state it started
// from. The record goes with the row's "done" entry in one journal write.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "confupgrade/config_upgrade.h"

namespace vexa::confupgrade {

struct SavedFile {
  std::string path;
  bool present = false;  // false: the row may create it; undo removes it
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string content;
};

struct RowUndo {
  std::string row;  // journal id of the row ("u21")
  std::vector<SavedFile> files;
};

// True when rows of this migration get an undo record.
bool needs_undo(int (*migrate)(void));

// The files `migrate` may change, as they are now.
RowUndo take_undo(std::string_view row, int (*migrate)(void));

// Journal text of the record: "undo ROW", one entry per file, "end-undo".
void append_undo(std::string &text, const RowUndo &undo);
// Parses the record that `text` starts with (after the "undo ROW" line);
// false when it is not complete. Consumes what it parsed.
bool parse_undo(std::string_view &text, RowUndo &undo);

// Puts the saved files back (only files that the record's row may change);
// false when one could not be restored (logged).
bool restore_undo(const RowUndo &undo);

}  // namespace vexa::confupgrade
