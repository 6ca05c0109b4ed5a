// Definitions of the driver's process-wide state.
#include "updater/globals.h"
#include "updater/report.h"

// The volume starts as "/volume1"; the other texts start empty and every flag starts off.
char gszVolume[UPDT_VOLUME_SIZE] = "/volume1";
char gszUpdateDir[UPDT_UPDATE_DIR_SIZE] = "";
char gszDevMtdPartition[UPDT_DEV_MTD_SIZE] = "";
int gblGroupUpdate = 0;
int gblNetworkInstall = 0;
int gblJunior = 0;
int gblReportsOff = 0;
