// Walking the registered services and reading their port texts.
#include "appliance/internal/service_registry.h"

#include <cstdlib>
#include <sstream>

#include <vlibc/file_util.h>
#include <vlibc/line.h>
#include <vlibc/list.h>
#include <vlibc/section.h>

#include <appliance/service_mgmt.h>

#include "corelib/internal/hash_owner.h"
#include "corelib/internal/list_owner.h"

namespace vexa::appliance {

namespace {

using vexa::HashOwner;
using vexa::ListOwner;

// The system directory comes first, so its sections are visited before those of the package
// directory.
constexpr const char *kServiceDirs[] = {"/usr/vexa/etc/services.d", "/usr/local/etc/services.d"};
// Passed as the file-type filter of VLIBCFileEnumDir.
constexpr int kRegularFiles = 0x80;

// Accepts digits only, so an empty text, a sign or a space fails. The value must lie in 0 to
// 65535.
bool parse_number(const std::string &s, int &out) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::atoi(s.c_str());
  return out >= 0 && out <= 65535;
}

}  // namespace

// A missing directory is skipped. Any failed allocation, listing or section read ends the walk
// with false, even after some sections were visited. When visit stops the walk, the result is
// true, so callers tell a stop from a full walk by their own captured state.
bool for_each_service(const std::function<bool(const char *, const VLIBSZHASH *)> &visit) {
  for (const char *dir : kServiceDirs) {
    if (!VLIBCFileCheckDir(dir)) continue;
    ListOwner files(VLIBCSzListAlloc(1024));
    // Each directory and each file gets a new list, and the owners free them on every return.
    if (!files || VLIBCFileEnumDir(dir, nullptr, files.address(), kRegularFiles) < 0) return false;
    for (int i = 0; i < files->nItem; ++i) {
      const std::string path = std::string(dir) + "/" + VLIBCSzListGet(files.get(), i);
      ListOwner sections(VLIBCSzListAlloc(1024));
      if (!sections || VLIBCFileEnumSection(path.c_str(), sections.address()) < 0) return false;
      for (int j = 0; j < sections->nItem; ++j) {
        const char *name = VLIBCSzListGet(sections.get(), j);
        HashOwner entries(VLIBCSzHashAlloc(1024));
        if (!entries || VLIBCFileGetSection(path.c_str(), name, entries.address()) < 0) {
          return false;
        }
        if (!visit(name, entries.get())) return true;
      }
    }
  }
  return true;
}

bool parse_ports(const std::string &ports, const std::string &protocols, PortSet &out) {
  // out is reset first. A failed parse can still leave some ranges in it, so callers must check
  // the result.
  out = PortSet{};
  std::istringstream ps(ports);
  // "20," yields only "20", but "20,,21" yields an empty item, which fails.
  for (std::string item; std::getline(ps, item, ',');) {
    // An item is one port or a range written with ':' or '-'. "21:23" and "23-21" both give 21..23
    // after the swap.
    const std::size_t sep = item.find_first_of(":-");
    int lo = 0, hi = 0;
    if (sep == std::string::npos) {
      if (!parse_number(item, lo)) return false;
      hi = lo;
    } else if (!parse_number(item.substr(0, sep), lo) || !parse_number(item.substr(sep + 1), hi)) {
      return false;
    }
    if (hi < lo) std::swap(lo, hi);
    out.ranges.emplace_back(lo, hi);
  }
  std::istringstream qs(protocols);
  for (std::string item; std::getline(qs, item, ',');) {
    // tcp sets bit 1 and udp bit 2. Any other word, including one with spaces or capitals, rejects
    // the whole text.
    if (item == "tcp") {
      out.protocols |= 1;
    } else if (item == "udp") {
      out.protocols |= 2;
    } else {
      return false;
    }
  }
  // Both a port and a protocol are needed.
  return !out.ranges.empty() && out.protocols != 0;
}

// Splits at the last slash: "69/udp" gives ports "69" and protocol "udp". Text without a slash
// gives no set.
bool parse_port_text(const std::string &text, PortSet &out) {
  const std::size_t slash = text.rfind('/');
  if (slash == std::string::npos) return false;
  return parse_ports(text.substr(0, slash), text.substr(slash + 1), out);
}

// The protocol bits must intersect first. Then any pair of closed ranges that overlap counts:
// 20..25 and 25..30 meet at 25.
bool overlap(const PortSet &a, const PortSet &b) {
  if (!(a.protocols & b.protocols)) return false;
  for (const auto &[alo, ahi] : a.ranges) {
    for (const auto &[blo, bhi] : b.ranges) {
      if (alo <= bhi && blo <= ahi) return true;
    }
  }
  return false;
}

}  // namespace vexa::appliance
