// Selection and walk of the migration tables.
#include <string>

#include "confupgrade/config_upgrade.h"
#include "confupgrade/migration_journal.h"
#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"

namespace vexa::confupgrade {

bool row_due(const UPDT_MIGRATION &row, uint32_t build, int event) {
  if (row.event != event && event != UPDT_EVENT_ALL) return false;
  // A threshold row: the previous system is not newer than the last build
  // that needed it.
  return row.buildNumber == 0 || row.buildNumber >= build;
}

namespace {

// Rows whose second run does not end where the first one did, recorded as
// soon as they succeed rather than with the journal's next write, so that a
// kill in the rows after them does not run them again: UpdateZoneInfo takes
// the clock file's UTC flag from the zone in effect before it sets the zone.
bool recorded_at_once(int (*migrate)(void)) { return migrate == UpdateZoneInfo; }

int walk_journaled(const UPDT_MIGRATION *table, char tag, bool every_boot_table, uint32_t build,
                   int event, Journal &journal, int &skipped) {
  int result = 0;
  int index = 0;
  for (const UPDT_MIGRATION *row = table; row->pfnMigrate; ++row) {
    const std::string id = tag + std::to_string(++index);
    if (!row_due(*row, build, event)) continue;
    if (journal.done(id)) {
      ++skipped;
      continue;
    }
    // A row that a kill could leave half done saves its files first.
    const bool undo = needs_undo(row->pfnMigrate);
    if (undo) (void)journal.begin_row(take_undo(id, row->pfnMigrate));
    if (UPDTRunMigration(row, build, event) < 0) {
      result = -1;  // not recorded: tried again at the next start
      if (undo) journal.abandon_row();
      continue;
    }
    (void)journal.record(id, every_boot_table || row->buildNumber == 0, recorded_at_once(row->pfnMigrate));
  }
  return result;
}

int pending_in(const UPDT_MIGRATION *table, char tag, uint32_t build, int event, const Journal &journal) {
  int n = 0, index = 0;
  for (const UPDT_MIGRATION *row = table; row->pfnMigrate; ++row) {
    const std::string id = tag + std::to_string(++index);
    n += row_due(*row, build, event) && !journal.done(id);
  }
  return n;
}

}  // namespace

int pending_rows(uint32_t build, int event, int withBootTable, const Journal &journal) {
  return pending_in(gUpgradeMigrations, 'u', build, event, journal) +
         (withBootTable ? pending_in(gBootMigrations, 'b', build, event, journal) : 0);
}

int run_migrations_journaled(uint32_t build, int event, int withBootTable, Journal &journal) {
  int skipped = 0;
  int result = walk_journaled(gUpgradeMigrations, 'u', false, build, event, journal, skipped);
  if (withBootTable &&
      walk_journaled(gBootMigrations, 'b', true, build, event, journal, skipped) < 0) {
    result = -1;
  }
  if (skipped > 0) {
    VEXA_LOG("resumed the migrations of this upgrade: %d done before, skipped", skipped);
  }
  return result;
}

}  // namespace vexa::confupgrade

int UPDTRunMigration(const UPDT_MIGRATION *pRow, uint32_t build, int event) {
  if (!pRow || !pRow->pfnMigrate) return -1;
  if (!vexa::confupgrade::row_due(*pRow, build, event)) return 0;
  if (pRow->buildNumber == 0) {
    if (pRow->pfnMigrate() < 0) {
      VEXA_LOG("failed to update config for version: %d", static_cast<int>(build));
      return -1;
    }
    return 0;
  }
  VEXA_LOG("update config for version: %d", static_cast<int>(pRow->buildNumber));
  return pRow->pfnMigrate() < 0 ? -1 : 0;
}

int UPDTRunMigrationTable(const UPDT_MIGRATION *pTable, uint32_t build, int event) {
  int result = 0;
  for (const UPDT_MIGRATION *row = pTable; row && row->pfnMigrate; ++row) {
    // A failing migration never stops the walk.
    if (UPDTRunMigration(row, build, event) < 0) result = -1;
  }
  return result;
}

int UPDTRunMigrations(uint32_t build, int event, int withBootTable) {
  int result = UPDTRunMigrationTable(gUpgradeMigrations, build, event);
  if (withBootTable && UPDTRunMigrationTable(gBootMigrations, build, event) < 0) result = -1;
  return result;
}
