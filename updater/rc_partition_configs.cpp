// Start, size and type of a disk partition, from the appliance's partition-table tool.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/internal/file.h"
#include "corelib/internal/shell_quote.h"
#include "updater/version.h"

namespace {

// The next field of a line split at blanks and tabs. The field must be ended
// by a blank or a tab; nullptr when the line ends first.
const char *next_field(const char *&p, std::string &field) {
  while (*p == ' ' || *p == '\t') ++p;
  const char *start = p;
  while (*p && *p != ' ' && *p != '\t') ++p;
  if (*p != ' ' && *p != '\t') return nullptr;
  field.assign(start, p);
  return field.c_str();
}

}  // namespace

extern "C" int64_t RCPartitionConfigs(int number, const char *szDisk, uint64_t *pStart,
                                      int *pType) {
  if (number < 1 || !szDisk) return -1;
  if (std::strncmp(szDisk, "/dev/", 5) == 0) szDisk += 5;
  std::string cmd = "/sbin/sfdisk -l -uS -N" + std::to_string(number) + " " +
                    vexa::shell_quote(std::string("/dev/") + szDisk) + " 2>/dev/null";
  vexa::UniqueFile pipe = vexa::UniqueFile::pipe(::popen(cmd.c_str(), "re"));
  if (!pipe) return -1;
  char line[256];
  if (!std::fgets(line, sizeof line, pipe.get())) return -1;

  std::string dev, start, end, size, type;
  const char *p = line;
  if (!next_field(p, dev) || !next_field(p, start) || !next_field(p, end) ||
      !next_field(p, size) || !next_field(p, type)) {
    return -1;
  }
  if (pStart) *pStart = std::strtoull(start.c_str(), nullptr, 10);
  if (pType) *pType = static_cast<int>(std::strtol(type.c_str(), nullptr, 16));
  return std::strtoll(size.c_str(), nullptr, 10);
}
