// Service sections: composing a deep copy and freeing a chain.
#include <cstdlib>

#include <vexasettings/service.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fixed_text.h"

using vexa::copy_cut;
using vexa::field;

namespace {

// Copies the list `src` entry by entry, in its order, into *out.
bool copy_ports(const VEXA_SERVICE_CONF_PORT *src, VEXA_SERVICE_CONF_PORT **out) {
  // tail points at the link to fill next, so each copy is appended and the copy keeps the source
  // order.
  VEXA_SERVICE_CONF_PORT **tail = out;
  for (; src; src = src->next) {
    auto *p = static_cast<VEXA_SERVICE_CONF_PORT *>(std::calloc(1, sizeof(VEXA_SERVICE_CONF_PORT)));
    // The entries copied so far stay linked into *out, so freeing the owner releases them.
    if (!p) return false;
    *p = *src;
    p->next = nullptr;
    *tail = p;
    tail = &p->next;
  }
  return true;
}

}  // namespace

// Allocates a zeroed section, copies each text into its fixed array with copy_cut, copies the flag
// and deep-copies both port lists, then links the new section before the old head. On a failed
// allocation the partial copy is freed and *ppSection is left unchanged.
extern "C" int VEXAServiceComposeSectionInfo(const VEXA_SERVICE_CONF_SECTION *pTemplate,
                                             VEXA_SERVICE_CONF_SECTION **ppSection) try {
  VEXA_CHECK(pTemplate && ppSection, -1);
  auto *s = static_cast<VEXA_SERVICE_CONF_SECTION *>(
      std::calloc(1, sizeof(VEXA_SERVICE_CONF_SECTION)));
  if (!s) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    VEXA_LOG_STATE("Failed to allocate VEXA_SERVICE_CONF_SECTION! ");
    return -1;
  }
  copy_cut(s->name, field(pTemplate->name));
  copy_cut(s->titleSection, field(pTemplate->titleSection));
  copy_cut(s->titleKey, field(pTemplate->titleKey));
  copy_cut(s->title, field(pTemplate->title));
  copy_cut(s->descSection, field(pTemplate->descSection));
  copy_cut(s->descKey, field(pTemplate->descKey));
  copy_cut(s->desc, field(pTemplate->desc));
  s->portForward = pTemplate->portForward;
  if (!copy_ports(pTemplate->srcPorts, &s->srcPorts) ||
      !copy_ports(pTemplate->dstPorts, &s->dstPorts)) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    VEXA_LOG_STATE("Failed to allocate for service, vexaerr=");
    VEXAServiceSectionInfoFree(s);
    return -1;
  }
  // The template's own next is never copied; only the caller's chain follows the new section.
  s->next = *ppSection;
  *ppSection = s;
  return 0;
} VEXA_ENTRY_CATCH(-1)

extern "C" void VEXAServiceSectionInfoFree(VEXA_SERVICE_CONF_SECTION *pSection) {
  // Each section's source and destination lists are freed before the section that points to them.
  while (pSection) {
    VEXA_SERVICE_CONF_SECTION *next = pSection->next;
    VEXAServicePortInfoFree(pSection->srcPorts);
    VEXAServicePortInfoFree(pSection->dstPorts);
    std::free(pSection);
    pSection = next;
  }
}
