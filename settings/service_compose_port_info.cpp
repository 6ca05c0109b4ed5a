// Port entries of a service: composing and freeing the list.
#include <cstdlib>

#include <vexasettings/service.h>

#include "corelib/internal/diag.h"

// Validates the template, then allocates a zeroed entry, copies the whole template into it and
// links it before the current head, so entries added one by one end up in reverse order. Nothing
// is allocated when validation fails.
extern "C" int VEXAServiceComposePortInfo(const VEXA_SERVICE_CONF_PORT *pTemplate,
                                          VEXA_SERVICE_CONF_PORT **ppHead) try {
  // A range needs portEnd >= portStart; a single port's portEnd and the port numbers' own range
  // are not checked.
  const bool ok = pTemplate && ppHead && (pTemplate->isRange == 0 || pTemplate->isRange == 1) &&
                  (pTemplate->kind == 0 || pTemplate->kind == 1) &&
                  (pTemplate->protocols & (VEXA_SERVICE_PROTO_TCP | VEXA_SERVICE_PROTO_UDP)) &&
                  (!pTemplate->isRange || pTemplate->portEnd >= pTemplate->portStart);
  if (!ok) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    VEXA_LOG_STATE("Bad Parameters!");
    return -1;
  }
  auto *port = static_cast<VEXA_SERVICE_CONF_PORT *>(std::calloc(1, sizeof(VEXA_SERVICE_CONF_PORT)));
  if (!port) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    VEXA_LOG_STATE("Failed to allocate VEXA_SERVICE_CONF_PORT! ");
    return -1;
  }
  *port = *pTemplate;
  port->next = *ppHead;
  *ppHead = port;
  return 0;
} VEXA_ENTRY_CATCH(-1)

extern "C" void VEXAServicePortInfoFree(VEXA_SERVICE_CONF_PORT *pHead) {
  while (pHead) {
    VEXA_SERVICE_CONF_PORT *next = pHead->next;
    std::free(pHead);
    pHead = next;
  }
}
