// Setting one key of a key-value file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/keyvalue_line.h"
#include "corelib/internal/rewrite.h"
#include "corelib/internal/shared_dir.h"

namespace {

constexpr const char *kDefaultFormat = "%s=%s\n";

// Creates the missing file with its single line, written in place. O_EXCL:
// a file that exists but could not be opened for reading is never replaced
// (only a link planted in a shared directory such as /tmp is).
int create_with_line(const char *szPath, const char *szKey, const char *szValue,
                     const char *szFormat) {
  char *line = nullptr;
  const int len = ::asprintf(&line, szFormat, szKey, szValue);
  if (len < 0) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  vexa::UniqueFd fd(vexa::create_fresh(szPath, 0666));
  if (!fd) {
    std::free(line);
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  const bool ok = vexa::write_all(fd.get(), line, static_cast<std::size_t>(len)) &&
                  ::fsync(fd.get()) == 0 && fd.close();
  std::free(line);
  if (!ok) {
    VEXA_ERR(ERR_FILE_WRITE);
    return -1;
  }
  return 1;
}

}  // namespace

extern "C" int VLIBCFileSetKeyValue(const char *szPath, const char *szKey, const char *szValue,
                                    const char *szFormat) {
  VEXA_CHECK(szPath && szKey && szValue, -1);
  if (!szFormat) szFormat = kDefaultFormat;

  vexa::SourceFile src;
  switch (src.open(szPath)) {
    case vexa::SourceFile::Open::kOk:
      break;
    case vexa::SourceFile::Open::kCannotOpen:
      return create_with_line(szPath, szKey, szValue, szFormat);
    case vexa::SourceFile::Open::kFailed:
      return -1;
  }
  if (!src.read_all(ERR_FILE_WRITE)) return -1;
  src.close();

  vexa::Rewrite rw;
  if (!rw.create(szPath, src.stat())) return -1;

  // Unchanged text is copied in runs between the matching lines.
  const std::string_view text = src.text();
  const char *copied = text.data();
  bool replaced = false;
  bool ok = true;
  vexa::kv::for_each_match(text, szKey, [&](const char *lb, const char *le,
                                            const vexa::kv::Line &line) {
    ok = rw.write({copied, static_cast<std::size_t>(lb - copied)});
    copied = le;
    if (ok && !replaced) {
      // The line keeps its own key text, blanks and quotes included.
      char *key = ::strndup(line.raw_key.data(), line.raw_key.size());
      ok = key && std::fprintf(rw.stream(), szFormat, key, szValue) >= 0;
      std::free(key);
      replaced = true;
    }
    return ok;
  });
  if (ok) ok = rw.write({copied, static_cast<std::size_t>(text.data() + text.size() - copied)});
  if (ok && !replaced) {
    if (!src.ends_with_newline()) ok = rw.write("\n");
    if (ok) ok = std::fprintf(rw.stream(), szFormat, szKey, szValue) >= 0;
  }
  if (!ok) {
    VEXA_ERR(ERR_FILE_WRITE);
    return -1;
  }
  return rw.commit() ? 1 : -1;
}
