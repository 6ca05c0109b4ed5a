// Stand-in of the backup-configuration library: S3 task records from a plain file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <vlibc/error.h>

#include "appliance/backup_conf.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/file.h"

namespace {

// Splits at every tab and keeps empty fields: "a\t\tb" gives "a", "" and "b", and a line with no
// tab gives one field holding the whole line.
std::vector<std::string> split_tabs(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    // With npos as the count, substr runs to the end of the line.
    fields.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

// Frees each string and then the record. Members still null are fine, because free ignores null,
// and the out-of-memory path of VEXABackupConfGetOne relies on that.
void VEXANetBkpS3ConfFree(PVEXA_NETBKPS3_CONF pConf) {
  if (!pConf) return;
  std::free(pConf->szTaskName);
  std::free(pConf->szBucket);
  std::free(pConf->szLastRunTime);
  std::free(pConf);
}

int VEXABackupConfGetOne(const char *szTask, int type, void **ppConf) {
  if (!szTask || !ppConf || type != BACKUP_TYPE_NETBKPS3) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  vexa::UniqueFile fp(std::fopen(VEXA_NETBKPS3_TASKS, "re"));
  if (!fp) {
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  char *line = nullptr;
  size_t cap = 0;
  ssize_t len;
  std::vector<std::string> found;
  // A line counts only with exactly four fields and a matching name, so a line with an extra tab
  // is skipped. The first match stops the scan, and later lines with the same name are never read.
  while ((len = ::getline(&line, &cap, fp.get())) >= 0) {
    std::string_view l(line, static_cast<size_t>(len));
    // Drops the line feed so the last-run time carries none. A last line without a line feed is
    // used as it is.
    if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
    auto fields = split_tabs(l);
    if (fields.size() == 4 && fields[0] == szTask) {
      found = std::move(fields);
      break;
    }
  }
  std::free(line);
  (void)fp.close();
  // A match always holds four fields, so an empty vector means no line matched.
  if (found.empty()) {
    VEXA_ERR(ERR_NOT_FOUND);
    return -1;
  }
  auto *conf = static_cast<PVEXA_NETBKPS3_CONF>(std::calloc(1, sizeof(VEXA_NETBKPS3_CONF)));
  if (conf) {
    conf->szTaskName = strdup(found[0].c_str());
    // atoi gives 0 for a status that is not a number, and 0 reads as success.
    conf->status = std::atoi(found[1].c_str());
    conf->szBucket = strdup(found[2].c_str());
    conf->szLastRunTime = strdup(found[3].c_str());
  }
  // calloc leaves the members null, so a failed strdup shows up here, and the free releases
  // whatever was made.
  if (!conf || !conf->szTaskName || !conf->szBucket || !conf->szLastRunTime) {
    VEXANetBkpS3ConfFree(conf);
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  *ppConf = conf;
  return 0;
}
