// The progress report: stage letter and percentage, or the negated result.
#include <cstdio>

#include "updater/report.h"

extern "C" int UPDTProgressWrite(char chStage, int value) {
  if (gblReportsOff) return UPDT_WRITE_OK;
  char report[20];
  std::snprintf(report, sizeof report, "%c:%d:      ", chStage, value);
  return UPDTFileWriteLocked(UPDT_PROGRESS_FILE, report, 1);
}
