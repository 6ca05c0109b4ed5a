// The signature policy of an update: which update may be written at all.
#include <fcntl.h>

#include <string>
#include <string_view>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "updater/internal/update_signature.h"
#include "updater/result.h"
#include "updater/signature.h"

namespace {

constexpr size_t kManifestMax = 16u << 20;  // far beyond any package's list
constexpr size_t kSignatureMax = 8192;      // four lines; a trusted comment is short

// Allocates nothing: it also reports an update refused for want of memory.
int refuse(int *pState, std::string_view why) {
  VEXA_LOG("the update is refused: %.*s", static_cast<int>(why.size()), why.data());
  if (pState) *pState = UPDT_SIGNATURE_REFUSED;
  return UPDT_ERR_SIGNATURE;
}

// The manifest's signature by one of the trusted keys; empty when it holds.
std::string check_signature(int dirfd, const std::string &manifest, const updt::TrustedKeys &trust) {
  std::string text, why;
  if (!updt::read_small_file(dirfd, UPDT_MANIFEST_SIG, kSignatureMax, text, why)) {
    return why + " (trusted update keys are installed)";
  }
  updt::Signature sig;
  if (!updt::parse_signature(text, sig, why)) return UPDT_MANIFEST_SIG ": " + why;
  for (const updt::PublicKey &key : trust.keys) {
    if (key.id == sig.id) return updt::verify_signature(sig, key, manifest);
  }
  return UPDT_MANIFEST_SIG " is signed by key " + updt::key_id_text(sig.id) +
         ", which is not a trusted update key";
}

}  // namespace

extern "C" int UPDTVerifyUpdateSignature(const char *szDir, int *pState) {
  if (pState) *pState = UPDT_SIGNATURE_NONE;
  if (!szDir) return refuse(pState, "no update directory");
  constexpr int kNoMemory = -1;  // no result of the check
  const int rc = VEXA_ENTRY(kNoMemory, [&]() -> int {
    updt::TrustedKeys trust = updt::read_trusted_keys(UPDT_UPDATE_KEYS_DIR);
    vexa::UniqueFd dirfd(::open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirfd) return refuse(pState, std::string("the update directory ") + szDir + " cannot be opened");

    std::string manifest, why;
    bool missing = false;
    if (!updt::read_small_file(dirfd.get(), UPDT_MANIFEST, kManifestMax, manifest, why, &missing)) {
      if (!missing || trust.files > 0) {
        return refuse(pState, trust.files > 0 ? why + " (trusted update keys are installed)" : why);
      }
      VEXA_LOG("the update carries no %s and no update key is installed: it is taken unchecked",
               UPDT_MANIFEST);
      return UPDT_OK;
    }
    if (trust.files > 0) {
      why = check_signature(dirfd.get(), manifest, trust);
      if (!why.empty()) return refuse(pState, why);
    }
    why = updt::check_manifest(dirfd.get(), manifest);
    if (!why.empty()) return refuse(pState, why);
    if (trust.files > 0 && pState) *pState = UPDT_SIGNATURE_VERIFIED;
    return UPDT_OK;
  });
  return rc == kNoMemory ? refuse(pState, "out of memory while checking the update") : rc;
}
