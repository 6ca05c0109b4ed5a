// Rewriting many keys of a key-value file from string hashes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <vlibc/hash.h>
#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"
#include "corelib/internal/keyvalue_line.h"
#include "corelib/internal/rewrite.h"

namespace {

constexpr const char *kDefaultFormat = "%s=%s\n";

struct Free {
  void operator()(char *p) const { std::free(p); }
};
using CStr = std::unique_ptr<char, Free>;

// Blanks (no quotes) off both ends of a whole line.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && vexa::kv::is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && vexa::kv::is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Keys applied so far. They leave the caller's hashes only once the new
// file is in place, so a failed rewrite leaves the hashes as they were.
struct Applied {
  vexa::HashOwner set{VLIBCSzHashAlloc(512)};
  vexa::HashOwner removed{VLIBCSzHashAlloc(512)};
  bool ok() const { return set && removed; }
  static bool has(const vexa::HashOwner &h, const char *key) {
    return VLIBCSzHashGetValue(h.get(), key);
  }
  static bool add(vexa::HashOwner &h, const char *key) {
    return VLIBCSzHashSetValue(h.address(), key, "") >= 0;
  }
};

// The per-line step: copies, replaces or drops one line. Adds the lines
// replaced or dropped to *count. Returns false on a failure.
bool VLIBILineKeyMoveHash2File(std::string_view line, const VLIBSZHASH *pSet,
                               const VLIBSZHASH *pRemove, const char *szFormat, Applied &applied,
                               vexa::Rewrite &rw, int *count) {
  std::string_view t = trim_blanks(line);
  if (const std::size_t nul = t.find('\0'); nul != std::string_view::npos) t = t.substr(0, nul);
  std::string_view key;
  if (!t.empty() && !vexa::kv::is_comment(t)) key = vexa::kv::parse(t).key;
  if (key.empty()) return rw.write(line);

  CStr k(::strndup(key.data(), key.size()));
  if (!k) return false;
  if (pRemove && VLIBCSzHashGetValue(pRemove, k.get()) && !Applied::has(applied.removed, k.get())) {
    ++*count;  // dropped: only the first line of a key to remove
    return Applied::add(applied.removed, k.get());
  }
  const char *value = VLIBCSzHashGetValue(pSet, k.get());
  if (value && !Applied::has(applied.set, k.get())) {
    ++*count;  // replaced: later lines of the key are copied unchanged
    return std::fprintf(rw.stream(), szFormat, k.get(), value) >= 0 &&
           Applied::add(applied.set, k.get());
  }
  return rw.write(line);
}

// Takes the applied keys out of the caller's hash.
bool forget_applied(PVLIBSZHASH target, const VLIBSZHASH *applied) {
  for (int i = 0; target && i < applied->nSlot; ++i) {
    const char *key = applied->slots[i].szKey;
    if (key && !VLIBCSzHashRemoveKey(target, key)) {
      VEXA_LOG("VLIBCSzHashRemoveKey() szKey=%s", key);
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int VLIBCFileSetKeys(const char *szPath, PVLIBSZHASH pSet, PVLIBSZHASH pRemove,
                                const char *szFormat) {
  VEXA_CHECK(szPath && pSet, -1);
  if (!szFormat) szFormat = kDefaultFormat;

  vexa::SourceFile src;
  vexa::Rewrite rw;
  std::string_view text;
  bool ends_with_newline = true;
  switch (src.open(szPath)) {
    case vexa::SourceFile::Open::kOk:
      if (!src.read_all(ERR_FILE_WRITE)) return -1;
      src.close();
      if (!rw.create(szPath, src.stat())) return -1;
      text = src.text();
      ends_with_newline = src.ends_with_newline();
      break;
    case vexa::SourceFile::Open::kCannotOpen:
      // A new file: mode 0644, owned by this process's user and group.
      if (!rw.create(szPath, ::geteuid(), ::getegid(), 0644)) return -1;
      break;
    case vexa::SourceFile::Open::kFailed:
      return -1;
  }

  Applied applied;
  if (!applied.ok()) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  int count = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line =
        text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
    text.remove_prefix(line.size());
    if (!VLIBILineKeyMoveHash2File(line, pSet, pRemove, szFormat, applied, rw, &count)) {
      const std::string_view shown = vexa::kv::strip_break(line);
      VEXA_LOG("VLIBILineKeyMoveHash2File() failed! szBuf=%.*s, szFormat=%s",
               static_cast<int>(shown.size()), shown.data(), szFormat);
      VEXA_ERR(ERR_FILE_WRITE);
      return -1;
    }
  }

  // Keys not found in the file, in slot order; they stay in the caller's hash.
  for (int i = 0; i < pSet->nSlot; ++i) {
    const VLIBSZHASH_SLOT &slot = pSet->slots[i];
    if (!slot.szKey || !*slot.szKey || Applied::has(applied.set, slot.szKey)) continue;
    if (!ends_with_newline) {
      if (!rw.write("\n")) return -1;
      ends_with_newline = true;
    }
    if (std::fprintf(rw.stream(), szFormat, slot.szKey, slot.szValue) < 0) {
      VEXA_ERR(ERR_FILE_WRITE);
      return -1;
    }
    ++count;
  }
  if (!rw.commit()) return -1;
  if (!forget_applied(pSet, applied.set.get()) || !forget_applied(pRemove, applied.removed.get())) {
    return -1;
  }
  return count;
}
