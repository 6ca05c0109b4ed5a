// The heartbeat of the maker's DDNS entry (provider "Vexalith") is turned on.
//
// The DDNS reader drops an entry without "enable_heartbeat" -- exactly the
// entries written before the heartbeat existed. Such an entry first gets the
// field ("no", the state it was in), so that it is not deleted with its
// status and last-update entries; then it is read and written back with the
// heartbeat on, exactly as the DDNS store gives and takes it: the fields of
// the entry record, for a LAN or PPPoE entry the live address and the status
// of "/tmp/ddns.status".
#include <cstring>

#include <vexasettings/ddns.h>
#include <vlibc/hash.h>
#include <vlibc/section.h>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"

namespace {

constexpr const char *kProvider = "Vexalith";
constexpr const char *kEntry = "\t%s=%s\n";
constexpr const char *kHeartbeat = "enable_heartbeat";

// The section as stored; an empty hash when there is none.
bool read_section(vexa::HashOwner &hash) {
  return hash && VLIBCFileGetSection(SZF_DDNS_CONF, kProvider, hash.address()) >= 0;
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
  VEXA_LOG("UpdateDDNSConf for Vexalith %s\n", r == 0 ? "Success" : "Failed");
  return 0;
}
