// The disk deep-sleep keys go when the model's defaults lack them.
#include <vlibc/keyvalue.h>

#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

int MigrateSataDeepSleep(void) {
  char value[8] = {};
  // Only a readable defaults file without the key removes anything.
  if (VLIBCFileGetKeyValue(kInfoDefaults, "sata_deep_sleep_en", value, sizeof value, 0) != 0) return 0;
  if (VLIBCFileRemoveKey(kInfoConf, "sata_deep_sleep_en") < 0) {
    VEXA_LOG("Failed to VLIBCFiIleRemoveKey: %s", "sata_deep_sleep_en");
  }
  if (VLIBCFileRemoveKey(kInfoConf, "satadeepsleeptimer") < 0) {
    VEXA_LOG("Failed to VLIBCFileRemoveKey: %s", "satadeepsleeptimer");
  }
  return 0;
}
