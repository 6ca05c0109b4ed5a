// The command line of `updater` and the start-up every run shares.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <bootmedia/boot_lock.h>
#include <confupgrade/config_upgrade.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fixed_text.h"
#include "updater/internal/history.h"
#include "updater/internal/run_lock.h"
#include "updater/internal/updt_util.h"
#include "updater/driver.h"
#include "updater/globals.h"
#include "updater/report.h"
#include "updater/result.h"
#include "updater/staging.h"

namespace {

using vexa::copy_cut;

constexpr const char *kUsage[] = {
    "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] [-d vol]",
    " -g: for group update",
    " -c: Do configuration upgrade",
    " -p: version file path for '-c' option ",
    " -v: specify an avaible volume for upgrade task.",
    " -x: decompress hda1.tgz to VexaUpgrade.tar, default to mv hda1.tgz to VexaUpgrade.tar.gz",
    " -d: specify an upd@ter path and check version of system on disk.",
};

}  // namespace

// Out of memory anywhere in the run ends it with -1 (exit status 255).
extern "C" int UPDTMain(int argc, char *argv[]) try {
  const int usbBoot = VEXAIsUsbBoot();
  VEXA_LOG("Start of the updater...");
  // One updater at a time. While another one runs, its progress file and
  // update log are not this one's to reset.
  updt::RunLock lock;
  const updt::RunLock::Result locked = lock.take();
  // A lock that cannot be taken counts as held: without it this run could
  // not tell whether another one is writing the boot media.
  const bool busy = locked != updt::RunLock::Result::kTaken;
  if (locked == updt::RunLock::Result::kFailed) {
    VEXA_LOG("fail to take the update lock %s [%m]", UPDT_RUN_LOCK_FILE);
  }
  if (!busy) {
    (void)UPDTProgressWrite('A', 0);
    UPDTLogReset();
    UPDTLogAppend("Start of the update...");
  }

  copy_cut(gszVolume, "/volume1");
  char szEvent[UPDT_EVENT_SIZE] = "";
  char szVersionFile[UPDT_VERSION_FILE_SIZE] = "";
  bool diskCheck = false;
  bool configUpgrade = false;
  UPDT_RUN_OPTIONS opts{};

  int opt;
  while ((opt = ::getopt(argc, argv, "hgxv:r:c:p:d:")) != -1) {
    switch (opt) {
      case 'h':
        std::puts("Vexa updater: checks and applies a system update, or upgrades the configuration.");
        for (const char *line : kUsage) std::puts(line);
        return 0;
      case 'g':
        gblGroupUpdate = 1;
        break;
      case 'x':
        opts.blDecompress = 1;
        break;
      case 'v':
        copy_cut(gszVolume, optarg);
        break;
      case 'r':
        copy_cut(gszVolume, optarg);
        opts.blReinstall = 1;
        break;
      case 'c':
        copy_cut(szEvent, optarg);
        configUpgrade = true;
        break;
      case 'p':
        copy_cut(szVersionFile, optarg);
        break;
      case 'd':
        copy_cut(gszVolume, optarg);
        diskCheck = true;
        break;
      default:
        VEXA_LOG("updater: invalid option [%c]", opt);
        return -1;
    }
  }

  gblNetworkInstall = !updt::exists("/initrd");
  if (diskCheck) return UPDTCheckDiskSystem();
  if (configUpgrade) return UPDTConfigUpgrade(szVersionFile, szEvent, 1);
  if (busy) {
    // A second update run stops before it touches anything.
    if (locked == updt::RunLock::Result::kBusy) {
      VEXA_LOG("another updater is running; this one stops and changes nothing");
    } else {
      VEXA_LOG("the update lock cannot be taken; this one stops and changes nothing");
    }
    updt::history_append(updt::time_stamp(), "", "", "refused", UPDT_ERR_RUNNING, false);
    return UPDT_ERR_RUNNING;
  }
  return UPDTUpdateRun(argc > 0 ? argv[0] : nullptr, usbBoot, &opts);
} VEXA_ENTRY_CATCH(-1)
