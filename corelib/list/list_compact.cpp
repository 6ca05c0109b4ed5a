// Removing the holes of a string list.
#include "corelib/internal/szlist.h"

extern "C" void VLIBCSzListCompact(PVLIBSZLIST pList) {
  if (pList) vexa::szlist::remove_holes(pList);
}
