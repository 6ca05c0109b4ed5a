// Whether the model supports RAID and RAID groups, from the factory
// settings file, answered once per process.
#include <strings.h>

#include <vlibc/keyvalue.h>

#include "corelib/internal/keyvalue_line.h"
#include "corelib/internal/rewrite.h"

namespace {

// 1 when the factory value of `key` begins with "yes" in any case. The file
// is read directly (same answer as the appliance's get_key_value tool, which
// would cost a shell per question).
int factory_begins_with_yes(const char *key) {
  vexa::SourceFile src;
  if (src.open("/etc.defaults/vexainfo.conf") != vexa::SourceFile::Open::kOk) return 0;
  if (!src.read_all(ERR_FILE_OPEN)) return 0;
  int answer = 0;
  vexa::kv::for_each_match(src.text(), key, [&](const char *, const char *,
                                                const vexa::kv::Line &line) {
    answer = line.has_value && line.value.size() >= 3 &&
             ::strncasecmp(line.value.data(), "yes", 3) == 0;
    return false;  // the first matching line decides
  });
  return answer;
}

// -1 until computed. Marked before computing: whatever happens, one try.
int cached(int &slot, const char *key) {
  if (slot < 0) {
    slot = 0;
    slot = factory_begins_with_yes(key);
  }
  return slot;
}

int gSupportRaid = -1;
int gSupportRaidGroup = -1;

}  // namespace

extern "C" int VLIBCConfSupportRaid(void) { return cached(gSupportRaid, "supportraid"); }

extern "C" int VLIBCConfSupportRaidGroup(void) {
  return cached(gSupportRaidGroup, "supportraidgroup");
}
