// Name-service switch: the directory ("ldap") or domain ("winbind") source
// of the passwd, shadow and group databases.
#include <initializer_list>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <vlibc/error.h>
#include <vlibc/file_util.h>
#include <vlibc/proc.h>

#include "appliance/nsswitch.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/read_text.h"
#include "corelib/internal/rewrite.h"

namespace {

// Matches only at the start of a line, so an indented or commented "passwd:" line stays byte for
// byte.
bool is_database_line(std::string_view line) {
  for (std::string_view db : {"passwd:", "shadow:", "group:"}) {
    if (line.substr(0, db.size()) == db) return true;
  }
  return false;
}

// The line with `source` before `other` (other only when it was there).
std::string reorder(std::string_view line, std::string_view source, std::string_view other) {
  // Only lines that passed is_database_line arrive here, so a colon is always found.
  const auto colon = line.find(':');
  std::string head(line.substr(0, colon + 1));
  std::vector<std::string> words;
  bool had_other = false;
  std::string_view rest = line.substr(colon + 1);
  // Splits the sources at spaces and tabs. Both source and other are dropped wherever they stand
  // and added again at the end. "passwd: files winbind ldap" with source "ldap" becomes "passwd:
  // files ldap winbind".
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto end = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    if (word == other) {
      had_other = true;
    } else if (word != source) {
      words.emplace_back(word);
    }
  }
  // source is always added, even when it was not on the line. other is added only when it was
  // there.
  words.emplace_back(source);
  if (had_other) words.emplace_back(other);
  std::string out = head;
  // Each source is written after a single space, so the line's original spacing is not kept.
  for (const auto &w : words) out += " " + w;
  return out;
}

}  // namespace

int VEXANsswitchSet(const char *szSource) {
  // Any source other than "ldap" or "winbind" fails here with -1.
  VEXA_CHECK(szSource && (std::strcmp(szSource, "ldap") == 0 || std::strcmp(szSource, "winbind") == 0), -1);
  const std::string_view source(szSource);
  const std::string_view other = source == "ldap" ? "winbind" : "ldap";
  // The default file is copied only when the live file is missing. A failed copy is reported as
  // ERR_FILE_OPEN.
  if (!VLIBCFileIsRegular(VEXA_NSSWITCH_CONF) &&
      VLIBCExec("/bin/cp", VEXA_NSSWITCH_CONF_DEFAULT, VEXA_NSSWITCH_CONF) != 0) {
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  vexa::SourceFile in;
  if (!vexa::read_text(in, VEXA_NSSWITCH_CONF, ERR_FILE_STAT)) return -1;
  vexa::Rewrite out;
  // out collects the new text and is made with the source file's stat. Its commit decides the
  // result.
  if (!out.create(VEXA_NSSWITCH_CONF, in.stat())) return -1;
  std::string_view text = in.text();
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (is_database_line(line)) {
      out.write(reorder(line, source, other));
    } else {
      out.write(line);
    }
    // A line feed is written only where the input had one, so a last line without one stays that
    // way and empty lines are kept.
    if (nl != std::string_view::npos) out.write("\n");
  }
  return out.commit() ? 0 : -1;
}
