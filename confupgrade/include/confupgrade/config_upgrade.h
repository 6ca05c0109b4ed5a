/*
 * Configuration upgrade: the migration dispatcher and its two tables.
 *
 * After a new system has been installed, `updater -c EVENT -p FILE` runs at
 * fixed points of the boot sequence; FILE holds the build number of the
 * system that ran before. The dispatcher reads that number and runs, in table
 * order, every migration that is due for it and for the event. A migration is
 * a function without arguments returning 0 (or any non-negative value) on
 * success and a negative value on failure. A failing migration never stops
 * the others. The start-up run (withBootTable non-zero) keeps a journal of
 * the rows done for the upgrade (docs/migration-journal.md) and skips them
 * when it runs again; the other calls select again from the build number
 * read at that moment.
 *
 * Diagnostics go to the system log at error priority as "unit:line text".
 */
#ifndef CONFUPGRADE_CONFIG_UPGRADE_H
#define CONFUPGRADE_CONFIG_UPGRADE_H

#include <stdint.h>

#include <vlibc/export.h>

/* Start-up events; the name in quotes is the `-c` argument. */
typedef enum {
  UPDT_EVENT_BEFORE_NETWORK_START = 1,  /* "before_network_start" */
  UPDT_EVENT_BEFORE_SPACE_ASSEMBLE = 2, /* "before_space_assemble" */
  UPDT_EVENT_BEFORE_SCEMD_START = 3,    /* "before_scemd_start" (no row carries it) */
  UPDT_EVENT_BEFORE_SERVICE_START = 4,  /* "before_service_start" */
  UPDT_EVENT_ALL = 5,                   /* "all": selects the rows of every event */
} UPDT_EVENT;

typedef int (*UPDT_MIGRATE_FUNC)(void);

/* One row of a migration table. */
typedef struct _tag_UPDT_MIGRATION {
  /* Last build of the previous system that still needs the migration
   * (compared unsigned); 0: due for every build. */
  uint32_t buildNumber;
  /* The migration; NULL ends the table. */
  UPDT_MIGRATE_FUNC pfnMigrate;
  /* UPDT_EVENT at which the row runs. */
  int32_t event;
} UPDT_MIGRATION;

VLIBC_BEGIN_DECLS

/* Migrations of every update, all at "before_service_start"; ends with a NULL row. */
extern const UPDT_MIGRATION gUpgradeMigrations[];
/* Migrations of every boot, walked by the command-line run only; ends with a NULL row. */
extern const UPDT_MIGRATION gBootMigrations[];

/*
 * Reads key "buildnumber" from szVersionFile, maps szEventName to its event
 * and runs the migrations due (the second table too when withBootTable is
 * non-zero). Returns 0 when every selected migration succeeded; -1 when one
 * failed, or for a NULL or empty szVersionFile, a NULL or unknown event name
 * (compared case-sensitively), an unreadable or missing "buildnumber", or a
 * build number of 0; in those cases nothing runs.
 */
int UPDTConfigUpgrade(const char *szVersionFile, const char *szEventName, int withBootTable);

/*
 * Walks gUpgradeMigrations, then gBootMigrations when withBootTable is
 * non-zero, running every due row for the previous build `build` and the
 * event. Returns 0, or -1 when any row failed (the walk goes on).
 */
int UPDTRunMigrations(uint32_t build, int event, int withBootTable);

/*
 * Walks one table up to its NULL row, as UPDTRunMigrations does. Returns 0,
 * or -1 when any row failed.
 */
int UPDTRunMigrationTable(const UPDT_MIGRATION *pTable, uint32_t build, int event);

/*
 * Runs one row if it is due: its event equals `event` or `event` is
 * UPDT_EVENT_ALL, and its buildNumber is 0 or at least `build` (unsigned).
 * Returns 0 when the row is not due or succeeded, -1 for a NULL row, a row
 * without a migration (an end row) or a failed migration.
 */
int UPDTRunMigration(const UPDT_MIGRATION *pRow, uint32_t build, int event);

/* Does nothing and succeeds. */
int MigrateNone(void);

VLIBC_END_DECLS

#endif
