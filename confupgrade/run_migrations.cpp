// Selection and walk of the migration tables.
#include "confupgrade/config_upgrade.h"
#include "corelib/internal/diag.h"

int UPDTRunMigration(const UPDT_MIGRATION *pRow, uint32_t build, int event) {
  if (!pRow || !pRow->pfnMigrate) return -1;
  const bool matches = pRow->event == event || event == UPDT_EVENT_ALL;
  if (!matches) return 0;
  if (pRow->buildNumber == 0) {
    if (pRow->pfnMigrate() < 0) {
      VEXA_LOG("failed to update config for version: %d", static_cast<int>(build));
      return -1;
    }
    return 0;
  }
  // The previous system is newer than the last build that needed the row.
  if (pRow->buildNumber < build) return 0;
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
