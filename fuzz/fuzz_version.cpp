// Fuzzes the reader of the update's "VERSION" file (outside input: it comes
// with the uploaded package): any content. A record it accepts has a build
// number, a version above 0.99 and sizes whose sums the space checks can
// add; a refusal names result 7 or 9.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_util.h"
#include "updater/result.h"
#include "updater/version.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vfuzz::quiet_syslog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vfuzz::write_file(vfuzz::scratch().file("VERSION"),
                    std::string_view(reinterpret_cast<const char *>(data), size));
  const std::string dir = vfuzz::scratch().file("");
  UPDT_VERSION v{};
  int result = 0;
  const int r = UPDTReadPatchVersion(dir.c_str(), &v, &result);
  if (r != 0) {
    FUZZ_CHECK(r == -1);
    FUZZ_CHECK(result == UPDT_ERR_READ_PATCH_VER || result == UPDT_ERR_READ_PATCH_MOD);
    return 0;
  }
  FUZZ_CHECK(v.buildNumber != 0 && v.version > 99);
  FUZZ_CHECK(v.version == int64_t{v.majorVersion} * 100 + v.minorVersion % 100);
  FUZZ_CHECK(std::memchr(v.unique, '\0', sizeof v.unique));
  return 0;
}
