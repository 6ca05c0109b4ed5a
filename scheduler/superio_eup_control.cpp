// Switching EuP in the Super I/O chip: VEXASuperioEupControl.
#include <vexasched/autopower.h>

#include "corelib/internal/diag.h"
#include "scheduler/internal/bios_device.h"

// Read-modify-write of one Super I/O register: it is read, the bits 0x12 are set when blOn is
// nonzero or cleared when it is zero, and it is written back. Other bits are kept, and any failing
// step returns -1.
extern "C" int VEXASuperioEupControl(int blOn) try {
  vexa::sched::bios::Device dev;
  if (!dev.open()) {
    VEXA_LOG("open vexabios faild.");
    return -1;
  }
  VEXA_SUPERIO_REG reg{4, 0xFA, 0};
  if (dev.request(VEXA_BIOS_SUPERIO_READ, &reg) < 0) {
    VEXA_LOG("superio read faild.");
    return -1;
  }
  if (blOn) reg.value = static_cast<unsigned char>(reg.value | 0x12);
  else reg.value = static_cast<unsigned char>(reg.value & ~0x12);
  if (dev.request(VEXA_BIOS_SUPERIO_WRITE, &reg) < 0) {
    VEXA_LOG("superio write faild.");
    return -1;
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
