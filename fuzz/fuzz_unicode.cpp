// Arbitrary bytes through the Unicode text operations: invalid UTF-8 is
// refused (-1 / -2), valid text upper-cases to valid text that compares equal
// ignoring case, and a buffer never receives more than its size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vlibc/list.h>
#include <vlibc/str.h>
#include <vlibc/unicode.h>

namespace {

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  const char *t = text.c_str();  // cut at the first zero byte, as a C caller would

  const int len = VLIBCUnicodeUTF8StrUpper(t, nullptr, 0);
  if (len >= 0) {
    std::vector<char> buf(static_cast<std::size_t>(len) + 2, 'Z');
    check(VLIBCUnicodeUTF8StrUpper(t, buf.data(), len + 1) == len, "length with room");
    check(buf[static_cast<std::size_t>(len)] == '\0' && buf.back() == 'Z', "terminated, no overrun");
    check(VLIBCUnicodeUTF8StrUpper(buf.data(), nullptr, 0) >= 0, "upper-cased text is valid");
    check(VLIBCUnicodeUTF8StrCaseCmp(t, buf.data()) == 0, "equal to its upper-cased form");
    if (len > 0) {
      std::vector<char> small(static_cast<std::size_t>(len) + 1, 'Z');
      check(VLIBCUnicodeUTF8StrUpper(t, small.data(), len) == len && small[0] == '\0', "too small");
      check(small.back() == 'Z', "no overrun when too small");
    }
  } else {
    check(VLIBCUnicodeUTF8StrCaseCmp(t, "a") == -2, "invalid text does not compare");
  }

  // The same bytes as a delimiter set and as a text to split.
  PVLIBSZLIST l = VLIBCSzListAlloc(0);
  const int tokens = VLIBCStrTok(t, ",; ", &l);
  const int fields = VLIBCStrSep(t, ",; ", &l);
  check(tokens >= 0 && fields >= 1 && l->nItem == tokens + fields, "split counts");
  VLIBCSzListSort(l, LIST_SORT_NOCASE);
  for (int i = 1; i < l->nItem; ++i) {
    const int r = VLIBCUnicodeUTF8StrCaseCmp(VLIBCSzListGet(l, i - 1), VLIBCSzListGet(l, i));
    check(r <= 0 || r == -2, "sorted ignoring case");
  }
  VLIBCSzListFree(l);
  return 0;
}
