// Assertions on the captured system log of a sandbox, one function per
// strictness, so that a copied check keeps its meaning:
//   logged_exact       a text equal to the given one
//   logged_ending      a text ending with it
//   logged_containing  a text containing it
// On a list of texts (log_texts, an updater run's outcome) they look at
// those texts. On a sandbox, logged_exact looks at each captured line's text
// after its "unit:line " prefix (log_text); logged_ending and
// logged_containing at the whole text, so that a function name glued to the
// prefix ("flash_do_patch.cpp:32(UPDTDoPatch) Try to ...") can be part of
// what is looked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sandbox/sandbox.h"

namespace vtest {

// A line's text after its "unit:line " prefix (the whole text when it has no space).
inline std::string log_text(const SyslogLine &line) {
  const size_t sp = line.text.find(' ');
  return sp == std::string::npos ? line.text : line.text.substr(sp + 1);
}

// Every captured line's text after its prefix, in order.
inline std::vector<std::string> log_texts(Sandbox &sb) {
  std::vector<std::string> out;
  for (const SyslogLine &l : sb.syslog()) out.push_back(log_text(l));
  return out;
}

inline bool logged_exact(const std::vector<std::string> &texts, std::string_view text) {
  for (const std::string &t : texts) {
    if (t == text) return true;
  }
  return false;
}

inline bool logged_ending(const std::vector<std::string> &texts, std::string_view tail) {
  for (const std::string &t : texts) {
    if (std::string_view(t).ends_with(tail)) return true;
  }
  return false;
}

inline bool logged_containing(const std::vector<std::string> &texts, std::string_view part) {
  for (const std::string &t : texts) {
    if (t.find(part) != std::string::npos) return true;
  }
  return false;
}

inline bool logged_exact(Sandbox &sb, std::string_view text) {
  return logged_exact(log_texts(sb), text);
}

inline bool logged_ending(Sandbox &sb, std::string_view tail) {
  for (const SyslogLine &l : sb.syslog()) {
    if (std::string_view(l.text).ends_with(tail)) return true;
  }
  return false;
}

inline bool logged_containing(Sandbox &sb, std::string_view part) {
  for (const SyslogLine &l : sb.syslog()) {
    if (l.text.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vtest
