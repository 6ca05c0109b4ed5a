// Small helpers of the settings tests.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "sandbox/sandbox.h"

namespace settingstest {

// A log text with its source line numbers written as N ("x.cpp:N",
// "VEXAZoneSet(N)"), so assertions keep the exact text but survive edits
// that move lines.
inline std::string unlined(const std::string &text) {
  static const std::regex cpp(R"(\.cpp:\d+)");
  static const std::regex paren(R"(\((\d+)\))");
  return std::regex_replace(std::regex_replace(text, cpp, ".cpp:N"), paren, "(N)");
}

// Every captured syslog text, line numbers written as N.
inline std::vector<std::string> log_texts(vtest::Sandbox &sb) {
  std::vector<std::string> out;
  for (const auto &l : sb.syslog()) out.push_back(unlined(l.text));
  return out;
}

}  // namespace settingstest
