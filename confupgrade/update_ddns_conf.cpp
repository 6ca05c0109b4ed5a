// The heartbeat of the maker's DDNS entry (provider "Vexalith") is turned on.
//
// The DDNS reader drops an entry without "enable_heartbeat" -- exactly the
// entries written before the heartbeat existed. Such an entry first gets the
// field ("no", the state it was in), then it is read and written back with
// the heartbeat on. Writing the entry stores the fields of the entry record
// only, and for a LAN or PPPoE address the live address instead of the
// stored one; every value the section held before, other than the heartbeat
// (and "service", which the entry record now carries), is put back as it was.
#include <cstring>

#include <vexasettings/ddns.h>
#include <vlibc/hash.h>
#include <vlibc/list.h>
#include <vlibc/section.h>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

namespace {

constexpr const char *kProvider = "Vexalith";
constexpr const char *kEntry = "\t%s=%s\n";
constexpr const char *kHeartbeat = "enable_heartbeat";

// The section as stored; an empty hash when there is none.
bool read_section(vexa::HashOwner &hash) {
  return hash && VLIBCFileGetSection(SZF_DDNS_CONF, kProvider, hash.address()) >= 0;
}

// Puts back the values of `before` (other than the heartbeat) that writing
// the entry changed or dropped.
void restore_values(const VLIBSZHASH *before) {
  vexa::HashOwner after(VLIBCSzHashAlloc(1024));
  ListOwner keys(VLIBCSzListAlloc(1024));
  if (!read_section(after) || !keys || VLIBCSzHashEnumKey(before, keys.address()) < 0) return;
  bool changed = false;
  for (int i = 0; i < keys.get()->nItem; ++i) {
    const char *key = VLIBCSzListGet(keys.get(), i);
    if (std::strcmp(key, kHeartbeat) == 0) continue;
    const char *old_value = VLIBCSzHashGetValue(before, key);
    const char *new_value = VLIBCSzHashGetValue(after.get(), key);
    if (new_value && std::strcmp(old_value, new_value) == 0) continue;
    if (VLIBCSzHashSetValue(after.address(), key, old_value) < 0) return;
    changed = true;
  }
  if (changed && VLIBCFileSetSection(SZF_DDNS_CONF, kProvider, nullptr, after.get(), kEntry) != 1) {
    VEXA_LOG_STATE("Failed to restore the values of %s in %s", kProvider, SZF_DDNS_CONF);
  }
}

}  // namespace

int UpdateDDNSConf(void) {
  vexa::HashOwner before(VLIBCSzHashAlloc(1024));
  if (!read_section(before) || before.get()->nEntry == 0) return 0;
  const char *heartbeat = VLIBCSzHashGetValue(before.get(), kHeartbeat);
  if ((!heartbeat || !heartbeat[0]) &&
      VLIBCFileSetSectionValue(SZF_DDNS_CONF, kProvider, kHeartbeat, "no", kEntry) < 0) {
    VEXA_LOG("UpdateDDNSConf for Vexalith Failed\n");
    return 0;
  }
  VEXA_DDNS_CONFIG entry;
  std::memset(&entry, 0, sizeof entry);
  if (VEXADDNSConfigGet(kProvider, &entry) <= 0) return 0;
  std::snprintf(entry.enable_heartbeat, sizeof entry.enable_heartbeat, "%s", "yes");
  // A manual address is handed to the writer in `net`.
  if (std::strcmp(entry.net, "MANUAL") == 0) std::snprintf(entry.net, sizeof entry.net, "%s", entry.ip);
  const int r = VEXADDNSConfigSet(kProvider, &entry);
  explicit_bzero(entry.passwd, sizeof entry.passwd);
  if (r == 0) restore_values(before.get());
  VEXA_LOG("UpdateDDNSConf for Vexalith %s\n", r == 0 ? "Success" : "Failed");
  return 0;
}
