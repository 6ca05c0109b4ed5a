// Shell helpers of the benchmarks that prepare an appliance with the tools/
// scripts: quoting for a command line, and a command run to its end.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace benchshell {

inline std::string quote(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs cmd through the shell and returns its standard output; throws when the
// command cannot be started or does not end with status 0.
inline std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = ::popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed: " + cmd);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (::pclose(p) != 0) throw std::runtime_error("command failed: " + cmd + "\n" + out);
  return out;
}

}  // namespace benchshell
