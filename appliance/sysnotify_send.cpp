// Stand-in of the notification service: queues filled-in texts in a spool file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include <vlibc/error.h>

#include "appliance/sysnotify.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"

namespace {

// One event name paired with the text that replaces it before the "%NAME%" keys are filled in.
struct Template {
  const char *event;
  const char *text;
};

// Event names are looked up here by exact match; an event not listed is used as its own text, so
// keys in it are still filled in.
constexpr Template kTemplates[] = {
    {"NetBkpS3OK",
     "Backup task %BKP_TASK% on %HOSTNAME% to bucket %BKP_BUCKET% succeeded at %BKP_TIME%."},
    {"NetBkpS3Cancel",
     "Backup task %BKP_TASK% on %HOSTNAME% to bucket %BKP_BUCKET% was cancelled at %BKP_TIME%."},
    {"NetBkpS3Error",
     "Backup task %BKP_TASK% on %HOSTNAME% to bucket %BKP_BUCKET% failed at %BKP_TIME%."},
};

// Replaces each "%NAME%" found in the table by its value.
std::string fill(std::string_view text, const VLIBSZHASH *hash) {
  std::string out;
  size_t pos = 0;
  // Each pass takes the next pair of '%' signs as one key, signs included, such as "%HOSTNAME%".
  // On a hit the value goes out and scanning resumes after the closing sign; on a miss only the
  // opening '%' goes out and scanning resumes at the closing sign, so that sign can open the next
  // key. For "50% on %HOSTNAME%", the key "% on %" misses, "50%" goes out, and then "%HOSTNAME%"
  // is found.
  while (pos < text.size()) {
    size_t open = text.find('%', pos);
    size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    std::string key(text.substr(open, close - open + 1));
    // A null hash looks nothing up, so every key stays as written.
    const char *value = hash ? VLIBCSzHashGetValue(hash, key.c_str()) : nullptr;
    if (value) {
      out += value;
      pos = close + 1;
    } else {
      out += '%';
      pos = open + 1;
    }
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

// Appends one line "event<TAB>filled text" to the spool file and returns 0, or -1 with the error
// set; ppHash itself must not be null, but *ppHash may be.
int VEXASysNotifySendNotifiction(const char *szEvent, PVLIBSZHASH *ppHash) {
  if (!szEvent || !ppHash) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  std::string_view text = szEvent;
  for (const auto &t : kTemplates) {
    // The event names differ, so at most one template replaces the text.
    if (text == t.event) text = t.text;
  }
  const std::string record = std::string(szEvent) + "\t" + fill(text, *ppHash) + "\n";

  // The spool directory and its parents are created on first use.
  const std::string spool = VEXA_NOTIFY_SPOOL;
  // Creates each prefix that ends before a '/', such as "/a" and then "/a/b" for "/a/b/file";
  // starting at index 1 skips the root, and failures for directories that already exist are
  // ignored.
  for (size_t slash = spool.find('/', 1); slash != std::string::npos;
       slash = spool.find('/', slash + 1)) {
    (void)::mkdir(spool.substr(0, slash).c_str(), 0755);
  }
  vexa::UniqueFd fd(::open(VEXA_NOTIFY_SPOOL, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd) {
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  // close is checked too, so an error reported only on closing still fails the call.
  if (!vexa::write_all(fd.get(), record.data(), record.size()) || !fd.close()) {
    VEXA_ERR(ERR_FILE_WRITE);
    return -1;
  }
  return 0;
}
