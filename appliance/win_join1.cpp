// Stand-in of the domain join and leave: leaving rewrites the file-sharing
// configuration for the workgroup; joining a domain is not offered.
#include <vlibc/error.h>
#include <vlibc/hash.h>
#include <vlibc/keyvalue.h>
#include <vlibc/section.h>

#include "appliance/domain.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"

int VEXAWinJoin1(VEXA_WIN_JOIN *pReq) {
  VEXA_CHECK_PTR_LOG(pReq, -1);
  if (pReq->blJoin) {
    // The stand-in cannot talk to a domain controller.
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  VEXA_CHECK(pReq->szName[0] != '\0', -1);
  vexa::HashOwner hash(VLIBCSzHashAlloc(1024));
  if (!hash) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  if (VLIBCFileGetSection(VEXA_SMB_CONF, "global", hash.address()) < 0) return -1;
  (void)VLIBCSzHashRemoveKey(hash.get(), "realm");
  if (VLIBCSzHashSetValue(hash.address(), "security", "user") < 0 ||
      VLIBCSzHashSetValue(hash.address(), "workgroup", pReq->szName) < 0) {
    return -1;
  }
  int r = VLIBCFileSetSection(VEXA_SMB_CONF, "global", nullptr, hash.get(), "\t%s=%s\n");
  if (r == 0) r = VLIBCFileAddSection(VEXA_SMB_CONF, "global", hash.get(), "\t%s=%s\n");
  if (r <= 0) return -1;
  pReq->blJoin = 0;
  return 0;
}

int VEXAWinDomainJoinedSet(int blJoined) {
  // With 1 the appliance also adds the domain administrators group.
  return VLIBCINFOSetKeyValue("domainjoined", blJoined == 1 ? "yes" : "no") == 0 ? 0 : -1;
}
