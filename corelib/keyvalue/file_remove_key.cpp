// Removing every line of one key from a key-value file.
#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/keyvalue_line.h"
#include "corelib/internal/rewrite.h"

extern "C" int VLIBCFileRemoveKey(const char *szPath, const char *szKey) {
  VEXA_CHECK(szPath && szKey, -1);

  vexa::SourceFile src;
  switch (src.open(szPath)) {
    case vexa::SourceFile::Open::kOk:
      break;
    case vexa::SourceFile::Open::kCannotOpen:
      return -1;  // the error state stays as it was
    case vexa::SourceFile::Open::kFailed:
      return -1;
  }
  if (!src.read_all(ERR_FILE_WRITE)) return -1;
  src.close();

  vexa::Rewrite rw;
  if (!rw.create(szPath, src.stat())) return -1;

  const std::string_view text = src.text();
  const char *copied = text.data();
  int removed = 0;
  bool ok = true;
  vexa::kv::for_each_match(text, szKey, [&](const char *lb, const char *le,
                                            const vexa::kv::Line &) {
    ok = rw.write({copied, static_cast<std::size_t>(lb - copied)});
    copied = le;
    ++removed;
    return ok;
  });
  if (!ok) return -1;  // recorded by write()
  if (removed == 0) {
    VEXA_ERR(ERR_NOT_FOUND);
    return 0;  // the temporary file goes with `rw`
  }
  if (!rw.write({copied, static_cast<std::size_t>(text.data() + text.size() - copied)}) ||
      !rw.commit()) {
    return -1;
  }
  return removed;
}
