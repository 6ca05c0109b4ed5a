// The whole content of a file, byte for byte ("" when it cannot be read).
// A plain path: inside an entered sandbox it names a file of the root;
// before enter() use Sandbox::read or Sandbox::host_path.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace vtest {

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace vtest
