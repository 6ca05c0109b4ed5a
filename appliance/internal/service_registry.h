// Walking the registered services: every section of every service file of
// the system and the package directories.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <vlibc/hash.h>

namespace vexa::appliance {

// Calls `visit(section name, its entries)` for every section; `visit`
// returns false to stop. Missing directories hold no services. Returns
// false when a directory or service file cannot be read.
bool for_each_service(const std::function<bool(const char *, const VLIBSZHASH *)> &visit);

// Ports and protocol bits of a port text ("20,21:23" or "20,21-23") and a
// protocol text ("tcp,udp").
struct PortSet {
  std::vector<std::pair<int, int>> ranges;
  int protocols = 0;
};
bool parse_ports(const std::string &ports, const std::string &protocols, PortSet &out);
// The same for a stored "ports/protocols" text such as "69/udp".
bool parse_port_text(const std::string &text, PortSet &out);

// Do the two sets share a protocol and a port?
bool overlap(const PortSet &a, const PortSet &b);

}  // namespace vexa::appliance
