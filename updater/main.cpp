// updater: applies a system update to the appliance, upgrades its
// configuration at start-up (-c), or checks the system on the disk (-d).
#include "updater/driver.h"

int main(int argc, char *argv[]) { return UPDTMain(argc, argv); }
