// Reading one list of the power schedule: VEXAAutoPowerConfGet.
#include <vexasched/autopower.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "corelib/internal/diag.h"
#include "corelib/internal/rewrite.h"
#include "corelib/internal/section_text.h"
#include "corelib/internal/text_lines.h"
#include "scheduler/internal/power_sched.h"

// Returns how many entries were stored, at most max, or -1 on error.
extern "C" int VEXAAutoPowerConfGet(int list, int max, PVEXA_POWER_SCHED pEntries) try {
  VEXA_CHECK_LOG(list == VEXA_POWER_LIST_ON || list == VEXA_POWER_LIST_OFF, list, -1);
  VEXA_CHECK_LOG(0 <= max, max, -1);
  VEXA_CHECK_PTR_LOG(pEntries, -1);
  vexa::SourceFile src;
  switch (src.open(vexa::sched::power::kConf)) {
    case vexa::SourceFile::Open::kCannotOpen:
      // A missing file is not an error and means both lists are empty.
      if (errno == ENOENT) return 0;  // no schedule: both lists are empty
      VEXA_ERR(ERR_FILE_OPEN);
      return -1;
    case vexa::SourceFile::Open::kFailed:
      return -1;
    case vexa::SourceFile::Open::kOk:
      break;
  }
  if (!src.read_all(ERR_FILE_OPEN)) return -1;
  vexa::TextLines lines(src.text());
  std::string_view line;
  bool found = false;
  // Skips lines up to the header naming the requested list.
  while (!found && lines.next(line)) {
    found = vexa::section::is_header(line) &&
            vexa::section::names_section(line, vexa::sched::power::kSectionNames[list]);
  }
  if (!found) {
    VEXA_ERR(ERR_SECTION_NOT_FOUND);  // a file without the list cannot be read
    return -1;
  }
  int n = 0;
  // Stops at max entries, at the end of the file, or at the next section header; entries past max
  // are silently left out. Lines not starting with a digit, blank ones included, are skipped.
  while (n < max && lines.next(line) && !(line.size() > 0 && line[0] == '[')) {
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    std::string number(vexa::c_view(line));
    pEntries[n++] = vexa::sched::power::unpack(std::strtol(number.c_str(), nullptr, 10));
  }
  return n;
} VEXA_ENTRY_CATCH(-1)
