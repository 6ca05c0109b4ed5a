// Fuzzes the reader of a DDNS provider's section ("/etc/ddns.conf", or
// "/tmp/ddns.tmp" for the provider being set up): any store content and
// provider name. The fixed paths are private to this process (an empty
// memory file system on /etc and /tmp of its own mount namespace).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>

#include <vexasettings/ddns.h>

#include "fuzz/fuzz_util.h"

namespace {

template <std::size_t N> bool terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vfuzz::quiet_syslog();
  vfuzz::private_dirs({"/etc", "/tmp"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  std::string name = fdp.ConsumeBool() ? SZ_DDNS_TEMP_PROVIDER : fdp.ConsumeRandomLengthString(20);
  name = std::string(vfuzz::c_view(name));
  const std::string info = fdp.ConsumeRandomLengthString(64);
  const std::string store = fdp.ConsumeRemainingBytesAsString();
  const char *file = name == SZ_DDNS_TEMP_PROVIDER ? SZF_DDNS_TMP : SZF_DDNS_CONF;
  ::unlink(SZF_DDNS_TMP);
  ::unlink(SZF_DDNS_CONF);
  vfuzz::write_file(file, store);
  vfuzz::write_file("/etc/vexainfo.conf", info);
  vfuzz::write_file(SZF_DDNS_STATUS, name + "=" + info + "\n");

  VEXA_DDNS_CONFIG c;
  std::memset(&c, 0x5a, sizeof c);
  const int r = VEXADDNSConfigGet(name.c_str(), &c);
  FUZZ_CHECK(r >= -1 && r <= 1);
  if (r != 1) return 0;
  FUZZ_CHECK(terminated(c.service) && terminated(c.provider) && terminated(c.hostname) &&
             terminated(c.username) && terminated(c.passwd) && terminated(c.net) &&
             terminated(c.ip) && terminated(c.enable_heartbeat) && terminated(c.lastupdated) &&
             terminated(c.status));
  FUZZ_CHECK(c.hostname[0] && c.username[0] && c.passwd[0] && c.enable_heartbeat[0]);
  return 0;
}
