// Stand-in of the notification filter: a list of event names not to notify.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appliance/sysnotify.h"
#include "corelib/internal/file.h"

int backup_is_mail_filter_out(const char *szEvent) {
  if (!szEvent) return 0;
  vexa::UniqueFile fp(std::fopen(VEXA_MAIL_FILTER, "re"));
  if (!fp) return 0;
  char *line = nullptr;
  size_t cap = 0;
  int filtered = 0;
  while (!filtered && ::getline(&line, &cap, fp.get()) >= 0) {
    line[std::strcspn(line, "\r\n")] = '\0';
    filtered = std::strcmp(line, szEvent) == 0;
  }
  std::free(line);
  return filtered;
}
