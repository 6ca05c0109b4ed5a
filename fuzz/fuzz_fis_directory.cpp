// Fuzzes the reader of the flash partition directory (RedBoot FIS entries of
// 256 bytes up to the first entry whose first byte is 0xFF) and the check
// that runs before a plan is made from it: any partition content, read
// through the flash simulator (a regular file stands for the partition).
#include <vector>

#include "bootmedia/mtd.h"
#include "bootmedia/patch_info.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vfuzz::quiet_syslog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string dev = vfuzz::scratch().file("mtd7");
  vfuzz::write_file(dev, std::string_view(reinterpret_cast<const char *>(data), size));

  int bytes = -1;
  const int n = VEXAMTDGetPartitionInfo(dev.c_str(), nullptr, 0, &bytes);
  FUZZ_CHECK(n >= -1);
  if (n <= 0) return 0;
  FUZZ_CHECK(bytes == n * static_cast<int>(sizeof(VEXA_FIS_DESC)));
  FUZZ_CHECK(static_cast<size_t>(bytes) <= size);

  std::vector<VEXA_FIS_DESC> entries(static_cast<size_t>(n));
  int copied = -1;
  FUZZ_CHECK(VEXAMTDGetPartitionInfo(dev.c_str(), entries.data(), bytes, &copied) == n);
  FUZZ_CHECK(copied == bytes);
  // Too small a buffer fails.
  if (n > 1) FUZZ_CHECK(VEXAMTDGetPartitionInfo(dev.c_str(), entries.data(), bytes - 1, &copied) == -1);

  const int r = UPDTCheckFisDirectory(entries.data(), n);
  FUZZ_CHECK(r == 0 || r == -1);
  FUZZ_CHECK(UPDTCheckFisDirectory(entries.data(), n) == r);
  return 0;
}
