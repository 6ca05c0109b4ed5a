// Entry of the configuration upgrade: event name and previous build number.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vlibc/keyvalue.h>

#include "confupgrade/config_upgrade.h"
#include "confupgrade/migration_journal.h"
#include "corelib/internal/diag.h"

namespace {

struct EventName {
  const char *name;
  int event;
};

// Looked up in this order, by exact comparison.
constexpr EventName kEventNames[] = {
    {"before_service_start", UPDT_EVENT_BEFORE_SERVICE_START},
    {"before_network_start", UPDT_EVENT_BEFORE_NETWORK_START},
    {"before_space_assemble", UPDT_EVENT_BEFORE_SPACE_ASSEMBLE},
    {"before_scemd_start", UPDT_EVENT_BEFORE_SCEMD_START},
    {"all", UPDT_EVENT_ALL},
};

// The appliance's long is 32 bits: a number beyond that range reads as its
// limit there, and so it does here.
uint32_t build_from_long(long value) {
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

}  // namespace

int UPDTConfigUpgrade(const char *szVersionFile, const char *szEventName, int withBootTable) {
  if (!szVersionFile || !*szVersionFile || !szEventName) {
    VEXA_LOG("bad parameters");
    return -1;
  }
  int event = 0;
  for (const auto &e : kEventNames) {
    if (std::strcmp(szEventName, e.name) == 0) {
      event = e.event;
      break;
    }
  }
  if (!event) {
    VEXA_LOG("bad parameters: %s", szEventName);
    return -1;
  }

  char szBuild[64] = {};
  if (VLIBCFileGetKeyValue(szVersionFile, "buildnumber", szBuild, sizeof szBuild, 0) <= 0) {
    VEXA_LOG("failed to get buildnumber from %s", szVersionFile);
    return -1;
  }
  const long build = std::strtol(szBuild, nullptr, 10);
  if (build == 0) {
    VEXA_LOG("bad original version number: %s, event: %s", szBuild, szEventName);
    return -1;
  }
  VEXA_LOG("Original version number before upgrade: %s, event: %s", szBuild, szEventName);
  if (!withBootTable) {
    // The end of an update run: no journal, every call selects again.
    return UPDTRunMigrations(build_from_long(build), event, withBootTable) < 0 ? -1 : 0;
  }
  // The start-up run resumes the upgrade's journal.
  using namespace vexa::confupgrade;
  remove_journal_temporaries();
  Journal journal;
  journal.load(upgrade_key(szVersionFile), current_boot_id());
  // After a run of its own was cut short, and before any row runs: its
  // temporary files go, and the files of a row it left half done are put
  // back, so that the row runs again from where it started.
  if (journal.interrupted()) remove_stale_temporaries();
  (void)journal.restore_pending();
  const uint32_t previous = build_from_long(build);
  const bool work = pending_rows(previous, event, withBootTable, journal) > 0;
  if (work) (void)journal.begin_run();
  const int result = run_migrations_journaled(previous, event, withBootTable, journal);
  journal.end_run();  // also the mark of a run cut short with nothing left
  return result < 0 ? -1 : 0;
}
