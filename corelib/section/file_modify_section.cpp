// Rewriting one section of a file: VLIBCFileModifySection, the engine of
// VLIBCFileSetSection and VLIBCFileRemoveSection.
#include <new>
#include <string>

#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/read_text.h"
#include "corelib/internal/rewrite.h"
#include "corelib/internal/section_text.h"
#include "corelib/internal/section_write.h"
#include "corelib/internal/text_lines.h"

// Copies text to out line by line and tracks whether the current line lies in a section named
// szSection; every header naming it matches, not just the first. Inside such a section, body lines
// are dropped but comment lines are kept, and any other header ends the section and is copied.
// With write, each matching header is replaced in place by a fresh section, named szNewName when
// given, so the kept comments follow it. Without write nothing is emitted for the header, which
// removes the section.
bool vexa::section::modify_section_text(std::string_view text, const char *szSection,
                                        const char *szNewName, const VLIBSZHASH *pHash,
                                        const char *szFormat, bool write, std::string &out,
                                        bool &found) {
  found = false;
  out.reserve(text.size() + 256);
  vexa::TextLines lines(text);
  std::string_view line;
  bool inside = false;
  while (lines.next(line)) {
    if (vexa::section::names_section(line, szSection)) {
      found = inside = true;
      if (write) {
        // The format is checked only once a matching header is found. A bad format therefore does
        // not fail the call when the section is absent.
        if (!vexa::section::format_usable(szFormat)) {
          VEXA_ERR(ERR_BAD_PARAMETER);
          return false;
        }
        vexa::section::append_section(out, szNewName ? szNewName : szSection, pHash, szFormat);
      }
    } else if (vexa::section::is_header(line)) {
      inside = false;
      out += line;
    } else if (!inside || vexa::is_comment_line(line)) {
      out += line;
    }
  }
  return true;
}

// Returns 1 when the section was found, 0 with ERR_NOT_FOUND when it was not, and -1 on failure.
extern "C" int VLIBCFileModifySection(const char *szPath, const char *szSection,
                                      const char *szNewName, const VLIBSZHASH *pHash,
                                      const char *szFormat, int blWrite) {
  VEXA_CHECK(szPath && szSection, -1);
  vexa::SourceFile src;
  if (!vexa::read_text(src, szPath, ERR_FILE_STAT)) return -1;
  src.close();

  // The new content is built in memory, then written through the temporary
  // file; the target only ever changes by the final rename.
  std::string out;
  bool found = false;
  try {
    if (!vexa::section::modify_section_text(src.text(), szSection, szNewName, pHash, szFormat,
                                            blWrite != 0, out, found))
      return -1;
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }

  vexa::Rewrite rw;
  // The file is rewritten even when no section matched; out then holds the same lines that were
  // read.
  if (!rw.create(szPath, src.stat()) || !rw.write(out) || !rw.commit()) return -1;
  if (!found) {
    VEXA_ERR(ERR_NOT_FOUND);
    return 0;
  }
  return 1;
}
