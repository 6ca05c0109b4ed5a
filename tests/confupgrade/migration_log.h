// The error lines a migration logged, as texts after their "unit:line "
// prefix, with the line numbers inside an appended error state written as
// "N" ("[0x2000 file_get_key_value.cpp:N]"), so a case names the message and
// the error code without depending on line numbers of the library.
#pragma once

#include <syslog.h>

#include <regex>
#include <string>
#include <vector>

#include "sandbox/logged.h"
#include "sandbox/sandbox.h"

namespace vtest {

inline std::vector<std::string> errors(Sandbox &sb) {
  static const std::regex line_no("(\\.cpp):\\d+\\]");
  std::vector<std::string> out;
  for (const auto &l : sb.syslog()) {
    if (l.priority != LOG_ERR) continue;
    out.push_back(std::regex_replace(vtest::log_text(l), line_no, "$1:N]"));
  }
  sb.clear_syslog();
  return out;
}

}  // namespace vtest
