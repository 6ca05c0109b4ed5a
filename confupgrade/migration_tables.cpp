// The two migration tables. Rows run strictly in table order; the first
// table is not sorted by build number (row 20, build 3199, stands before the
// rows of builds 3134 to 3247). `MigrateRemoveSmbMaxProtocol` is one function
// that both tables name.
#include "confupgrade/config_upgrade.h"
#include "confupgrade/credentials.h"
#include "confupgrade/schedules.h"
#include "confupgrade/service_files.h"
#include "confupgrade/system_settings.h"

// Always succeeds without changing anything. Journal ids are table positions ("b2"), and
// row_undo.cpp finds a row's migration by position, so this row keeps boot rows 3 to 7 at their
// ids; removing it would move "b4" off MigrateCheckDomainConf.
int MigrateNone(void) { return 0; }

namespace {
// Short names for the event column. row_due runs a row only when its event equals the walk's
// event, or when the walk's event is UPDT_EVENT_ALL; the end rows are found by their null
// migration, so their kAll is never compared.
constexpr int32_t kNetwork = UPDT_EVENT_BEFORE_NETWORK_START;
constexpr int32_t kSpace = UPDT_EVENT_BEFORE_SPACE_ASSEMBLE;
constexpr int32_t kService = UPDT_EVENT_BEFORE_SERVICE_START;
constexpr int32_t kAll = UPDT_EVENT_ALL;
}  // namespace

// clang-format off
const UPDT_MIGRATION gUpgradeMigrations[] = {
/*  row  buildNumber  migration                       event    */
/*   1 */    {0,    UpdateUnlinkManUtil,            kService},
/*   2 */    {0,    UpdateUnlinkOldPHPConf,         kService},
/*   3 */    {0,    UpdateCrondConf,                kService},
/*   4 */    {0,    UpdateZoneInfo,                 kService},
/*   5 */    {2170, UpdateSSLInterCert,             kService},
/*   6 */    {2173, UpdateBkpSharesToFolders,       kService},
/*   7 */    {2177, UpdateApacheAltPortConf,        kService},
/*   8 */    {2178, UpdateEventPassCrypted,         kService},
/*   9 */    {2198, UpdateSmbPasswd,                kService},
/*  10 */    {2201, UpdateRemovePkgRcScripts,       kService},
/*  11 */    {2205, UpdateReEncryptEventPass,       kService},
/*  12 */    {2205, UpdateReEncryptSmsPasswd,       kService},
/*  13 */    {2520, UpdateNtpToNtpd,                kService},
/*  14 */    {2532, UpdateSnmpdConf,                kService},
/*  15 */    {2534, UpdateRecycleBinConf,           kService},
/*  16 */    {2558, UpdateBackupPostkioskConf,      kService},
/*  17 */    {2615, UpdateNtpdToNtpClient,          kService},
/*  18 */    {2615, UpdateDomainDns,                kService},
/*  19 */    {2636, UpdateDDNSConf,                 kService},
/*  20 */    {3199, UpdateNtpConf,                  kService},
/*  21 */    {3134, UpdateSmartTasksToScheduler,    kService},
/*  22 */    {3142, UpdateGuestNetDhcp,             kService},
/*  23 */    {3157, UpdateNsswitchConf,             kService},
/*  24 */    {3174, UpdatePoweroffSchedule,         kService},
/*  25 */    {3174, UpdateTftpServiceConf,          kService},
/*  26 */    {3186, MigrateRemoveSmbMaxProtocol,    kService},
/*  27 */    {3187, UpdateBackupCrontabSched,       kService},
/*  28 */    {3202, UpdateAllBackupSchedSetting,    kService},
/*  29 */    {3246, UpdateRemovePreloadAndProfile,  kService},
/*  30 */    {3247, UpdateShadowRootPasswd,         kService},
/*  31 */    {3247, UpdateNtpRestrict,              kService},
/* end */    {0,    nullptr,                        kAll},
};

// Every row here has build 0, so row_due selects it at each start for its event, and the journal
// keeps it for the current boot only. Upgrade rows are thresholds against the previous build: with
// build 3190, row 20 (3199) runs and row 26 (3186) does not; with build 3100, both tables run
// MigrateRemoveSmbMaxProtocol in the same kService walk, upgrade row 26 first.
const UPDT_MIGRATION gBootMigrations[] = {
/*  row  buildNumber  migration                       event    */
/*   1 */    {0,    MigrateSetConfigureToNo,        kSpace},
/*   2 */    {0,    MigrateNone,                    kService},
/*   3 */    {0,    MigrateCheckInfoMaxLanPort,     kNetwork},
/*   4 */    {0,    MigrateCheckDomainConf,         kSpace},
/*   5 */    {0,    MigrateRemovePciWifiConf,       kNetwork},
/*   6 */    {0,    MigrateSataDeepSleep,           kService},
/*   7 */    {0,    MigrateRemoveSmbMaxProtocol,    kService},
/* end */    {0,    nullptr,                        kAll},
};
// clang-format on
