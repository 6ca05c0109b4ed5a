// Packed string-list images come from storage: any byte string given to
// VLIBCListDBUnpack must either be refused or give a list that every list
// operation can work on, and that packs back to an equal list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vlibc/list.h>

namespace {

std::vector<std::string> items(const VLIBSZLIST *l) {
  std::vector<std::string> out;
  for (int i = 0; i < l->nItem; ++i) out.emplace_back(VLIBCSzListGet(l, i));
  return out;
}

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > 1 << 16) return 0;
  PVLIBSZLIST l = VLIBCListDBUnpack(data, static_cast<int>(size));
  if (!l) return 0;
  const std::vector<std::string> before = items(l);

  void *image = VLIBCListDBPack(l, l->cbBlock);
  check(image != nullptr, "pack");
  PVLIBSZLIST again = VLIBCListDBUnpack(image, l->cbBlock);
  std::free(image);
  check(again != nullptr && items(again) == before, "pack round trip");
  VLIBCSzListFree(again);

  check(VLIBCSzListPush(&l, "pushed") >= 0, "push");
  check(VLIBCSzListInsert(&l, l->nItem + 2, "beyond") >= 0, "insert beyond the end");
  (void)VLIBCSzListFind(l, "pushed");
  (void)VLIBCSzListCaseFind(l, "PUSHED");
  PVLIBSZLIST other = VLIBCSzListAlloc(0);
  VLIBCSzListPush(&other, "pushed");
  VLIBCSzListPush(&other, "new");
  PVLIBSZLIST un = VLIBCSzListOr(&l, other, LIST_OR_NEW);
  VLIBCSzListFree(un);
  VLIBCSzListFree(other);
  VLIBCSzListCompact(l);
  VLIBCSzListSort(l, l->nSortType ? 0 : LIST_SORT_BYTES);
  while (l->nItem > 0) check(VLIBCSzListPop(l) != nullptr, "pop");
  VLIBCSzListFree(l);
  return 0;
}
