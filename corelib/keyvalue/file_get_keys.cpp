// Reading many keys of a key-value file into a string hash.
#include <cstring>
#include <memory>

#include <vlibc/hash.h>
#include <vlibc/keyvalue.h>
#include <vlibc/list.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/list_owner.h"
#include "corelib/internal/keyvalue_line.h"
#include "corelib/internal/rewrite.h"

namespace {

// Index of the item equal to `key` (byte comparison, holes skipped), or -1.
// Compared here rather than with VLIBCSzListFind so that a sorted key list
// handed in by the caller works the same as an unsorted one.
int find_key(const VLIBSZLIST *list, std::string_view key) {
  for (int i = 0; i < list->nItem; ++i) {
    const char *item = list->pszItem[i];
    if (item != list->pEmpty && key == item) return i;
  }
  return -1;
}

// Splits at the first separator character after any leading ones. False for
// a line without separator after its key or with an empty key.
bool split(std::string_view line, std::string_view sep, std::string_view &key,
           std::string_view &value) {
  const std::size_t start = line.find_first_not_of(sep);
  if (start == std::string_view::npos) return false;
  const std::size_t at = line.find_first_of(sep, start);
  if (at == std::string_view::npos) return false;
  key = vexa::kv::trim(line.substr(start, at - start));
  value = vexa::kv::trim(line.substr(at + 1));
  return !key.empty();
}

// A zero-terminated copy of a view in a reusable buffer; false when out of memory.
bool c_copy(std::string_view s, std::unique_ptr<char[]> &buf, std::size_t &cap) {
  if (s.size() + 1 > cap) {
    std::size_t ncap = s.size() + 1 < 256 ? 256 : s.size() + 1;
    std::unique_ptr<char[]> nbuf(new (std::nothrow) char[ncap]);
    if (!nbuf) return false;
    buf = std::move(nbuf);
    cap = ncap;
  }
  std::memcpy(buf.get(), s.data(), s.size());
  buf[s.size()] = '\0';
  return true;
}

}  // namespace

extern "C" int VLIBCFileGetKeys(const char *szPath, const VLIBSZLIST *pKeyList,
                                PVLIBSZHASH *ppHash, const char *szSep) {
  VEXA_CHECK(szPath && ppHash && *ppHash && szSep && *szSep, -1);

  vexa::ListOwner work(VLIBCSzListAlloc(512));
  if (!work) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  const bool filtered = pKeyList && pKeyList->nItem > 0;
  if (filtered) {
    PVLIBSZLIST r = VLIBCSzListOr(work.address(), pKeyList, 0);
    if (!r) {
      VEXA_LOG("VLIBCSzListOr() failed!! vexaerr=[0x%04X]", VLIBCErrGet());
      return -1;
    }
  }

  vexa::SourceFile src;
  switch (src.open(szPath)) {
    case vexa::SourceFile::Open::kOk:
      break;
    case vexa::SourceFile::Open::kCannotOpen:
      VEXA_ERR(ERR_FILE_OPEN);
      return -1;
    case vexa::SourceFile::Open::kFailed:
      return -1;
  }
  // A read error ends the reading like the end of the file: the pairs read
  // so far count (and nothing is read on a failed read).
  if (!src.read_all(ERR_FILE_OPEN)) return (*ppHash)->nEntry;
  src.close();

  const std::string_view sep(szSep);
  std::unique_ptr<char[]> kbuf, vbuf;
  std::size_t kcap = 0, vcap = 0;
  std::string_view text = src.text();
  while (!text.empty() && !(filtered && work->nItem == 0)) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
    text.remove_prefix(line.size());
    if (vexa::kv::is_comment(line)) continue;
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
      line = line.substr(0, nul);
    }
    std::string_view key, value;
    if (!split(line, sep, key, value)) continue;
    int idx = -1;
    if (filtered && (idx = find_key(work.get(), key)) < 0) continue;
    if (!c_copy(key, kbuf, kcap) || !c_copy(value, vbuf, vcap) ||
        VLIBCSzHashSetValue(ppHash, kbuf.get(), vbuf.get()) < 0) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      return -1;
    }
    if (filtered) (void)VLIBCSzListRemove(work.get(), idx);  // the first line of a key wins
  }
  return (*ppHash)->nEntry;
}
