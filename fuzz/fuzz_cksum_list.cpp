// Fuzzes the checksum list "checksum.vexa" of an update (outside input: it
// comes with the uploaded package): any list beside one image. Every answer
// is one of the documented results, the same list gives the same answer,
// and a list without its trailer never passes where the trailer is required.
#include <string>

#include "bootmedia/boot_images.h"
#include "bootmedia/internal/cksum_list.h"
#include "fuzz/fuzz_util.h"

namespace {

bool known(int r) { return 0 <= r && r <= VEXA_CKSUM_ERR_KIND; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vfuzz::quiet_syslog();
  vfuzz::write_file(vfuzz::scratch().file("zImage"), std::string(3000, 'k'));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string list(reinterpret_cast<const char *>(data), size);
  const std::string dir = vfuzz::scratch().file("");
  vfuzz::write_file(vfuzz::scratch().file(VEXA_CKSUM_LIST), list);

  const int strict = VEXACksumVerify(dir.c_str(), 1);
  const int lax = VEXACksumVerify(dir.c_str(), 0);
  FUZZ_CHECK(known(strict) && known(lax));
  // The trailer is the only difference between the two readings.
  if (strict == 0) FUZZ_CHECK(lax == 0);
  if (lax != 0) FUZZ_CHECK(strict == lax);
  if (list.find("\n#") == std::string::npos && list.rfind('#', 0) != 0) FUZZ_CHECK(strict != 0);

  // The update's own rule: trailer, regular files only, the image listed.
  static const char *const files[] = {"zImage"};
  const vexa::boot::ListRule update{
      .trailer_required = true, .regular_files_only = true, .must_list = files};
  const int one = vexa::boot::verify_list(dir.c_str(), update);
  FUZZ_CHECK(known(one));
  FUZZ_CHECK(vexa::boot::verify_list(dir.c_str(), update) == one);
  if (one == 0) FUZZ_CHECK(strict == 0);
  return 0;
}
