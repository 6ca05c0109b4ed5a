// Fuzzes the reader of the service files (the port registry the firewall
// and the router port forwarding read; add-on packages install their own
// files): any file content in the package directory, asked whether a port
// conflicts. The directory is private to this process (an empty memory file
// system on /usr/local/etc of its own mount namespace).
#include <fuzzer/FuzzedDataProvider.h>

#include <sys/stat.h>

#include <string>

#include "appliance/internal/service_registry.h"
#include "appliance/service_mgmt.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vfuzz::quiet_syslog();
  vfuzz::private_dirs({"/usr/local/etc"});
  if (::mkdir("/usr/local/etc/services.d", 0755) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const std::string ports = fdp.ConsumeRandomLengthString(24);
  const std::string protocols = fdp.ConsumeBool() ? "tcp,udp" : fdp.ConsumeRandomLengthString(12);
  const std::string text = fdp.ConsumeRandomLengthString(40);
  vfuzz::write_file("/usr/local/etc/services.d/fuzz.sc", fdp.ConsumeRemainingBytesAsString());

  // A port text alone: what parses has each range in order.
  vexa::appliance::PortSet set;
  if (vexa::appliance::parse_port_text(text, set)) {
    for (const auto &[lo, hi] : set.ranges) FUZZ_CHECK(lo <= hi);
    FUZZ_CHECK(vexa::appliance::overlap(set, set) == (set.protocols != 0 && !set.ranges.empty()));
  }

  const int r = VEXAServiceIsPortConflict("fuzz-self", std::string(vfuzz::c_view(ports)).c_str(),
                                          std::string(vfuzz::c_view(protocols)).c_str(), 4);
  FUZZ_CHECK(r >= -1 && r <= 1);
  // Every port of every protocol conflicts with whatever registers one.
  const int all = VEXAServiceIsPortConflict("fuzz-self", "0-65535", "tcp,udp", 4);
  FUZZ_CHECK(all >= -1 && all <= 1);
  if (r == 1) FUZZ_CHECK(all == 1);
  return 0;
}
