// Snapshots and differences of sandboxed appliance trees.
#include "tests/confupgrade/tree_diff.h"
#include "sandbox/read_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace vtest {
namespace {

namespace fs = std::filesystem;

// Any zero byte, or any control byte other than line feed, tab and carriage return, makes the
// content binary. Bytes from 0x80 up count as text, and an empty string is text.
bool is_text(const std::string &s) {
  for (unsigned char c : s) {
    if (c == 0 || (c < 0x20 && c != '\n' && c != '\t' && c != '\r')) return false;
  }
  return true;
}

// Xor-then-multiply hash over every byte, so equal binary contents give equal markers and most
// changes alter the marker.
unsigned crc(const std::string &s) {
  unsigned h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

std::string normalise(const std::string &path, std::string content) {
  // The binary test comes first, so a binary update log keeps its marker and never goes through
  // the stamp replacement.
  if (!is_text(content)) {
    return "<binary " + std::to_string(content.size()) + " bytes, crc " + std::to_string(crc(content)) +
           ">\n";
  }
  if (path == "/var/log/vexaupdate.log") {
    // multiline lets ^ match at the start of every line, so each leading digits-and-separators
    // stamp becomes "<time>". Stamps later in a line stay.
    static const std::regex stamp("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d", std::regex::multiline);
    content = std::regex_replace(content, stamp, "<time>");
  }
  return content;
}

// Splits at line feeds without keeping them: "a\nb\n" gives {"a","b"} and "" gives no lines. A
// last line without a line feed keeps a marker, so a diff shows a lost final line feed.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::string::size_type pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    if (nl == std::string::npos) {
      out.push_back(text.substr(pos) + "\\ (no line feed at the end)");
      break;
    }
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

// Line diff by longest common subsequence (files here are small).
std::string line_diff(const std::string &a_text, const std::string &b_text) {
  const auto a = lines_of(a_text);
  const auto b = lines_of(b_text);
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<unsigned>> l(n + 1, std::vector<unsigned>(m + 1, 0));
  // l[i][j] is the length of the longest common subsequence of a[i..] and b[j..], filled from the
  // end. Row n and column m stay 0.
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      l[i][j] = a[i] == b[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
    }
  }
  std::string out;
  size_t i = 0, j = 0;
  // Common lines print with two spaces. Where lines differ, the b line is added if skipping it
  // keeps the common length, so on ties "+" comes before "-": a={"x"} and b={"y"} give "  +y" then
  // "  -x".
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      out += "  " + a[i++] + "\n";
      ++j;
    } else if (j < m && (i == n || l[i][j + 1] >= l[i + 1][j])) {
      out += "  +" + b[j++] + "\n";
    } else {
      out += "  -" + a[i++] + "\n";
    }
  }
  return out;
}

// Four octal digits. Snapshot modes are masked to 07777, so 0644 prints "0644" and 04755 prints
// "4755".
std::string octal(unsigned mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", mode);
  return buf;
}

// Every line of a created file becomes an added line, in the line diff's format.
std::string indent(const std::string &content) {
  std::string out;
  for (const auto &l : lines_of(content)) out += "  +" + l + "\n";
  return out;
}

}  // namespace

Tree snapshot(Sandbox &sb, const std::vector<std::string> &roots) {
  Tree tree;
  // Keys are made relative to the sandbox root, so they read as paths inside the appliance.
  const std::string base = sb.host_path("/");
  for (const auto &root : roots) {
    const fs::path top = sb.host_path(root);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(top, ec))) continue;
    auto add = [&](const fs::path &p) {
      struct stat st {};
      // lstat does not follow links, so a link is recorded as a link. Fifos, sockets and devices
      // match no branch and are left out.
      if (::lstat(p.c_str(), &st) != 0) return;
      std::string rel = "/" + fs::relative(p, base).string();
      // The sandbox root itself is relative "." and is named "/".
      if (rel == "/.") rel = "/";
      TreeEntry e;
      e.mode = st.st_mode & 07777;
      if (S_ISDIR(st.st_mode)) {
        tree[rel + "/"] = e;
      } else if (S_ISLNK(st.st_mode)) {
        e.content = "-> " + fs::read_symlink(p).string() + "\n";
        tree[rel] = e;
      } else if (S_ISREG(st.st_mode)) {
        e.content = normalise(rel, vtest::read_file(p));
        tree[rel] = e;
      }
    };
    add(top);
    // A root that is a link is recorded but not entered. The iterator also does not enter linked
    // directories by default.
    if (fs::is_directory(fs::symlink_status(top))) {
      for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        // The lock files of the shared configuration files are no state.
        if (it->path() == fs::path(sb.host_path("/tmp/lock"))) {
          // Skipping here leaves out both the lock directory's own entry and everything below it.
          it.disable_recursion_pending();
          continue;
        }
        add(it->path());
      }
    }
  }
  return tree;
}

std::string tree_diff(const Tree &before, const Tree &after) {
  std::string out;
  auto b = before.begin();
  auto a = after.begin();
  // Merge of two sorted maps. A key only in before prints "- path", a key only in after prints "+
  // path" with its content, and a key in both may print a mode line and a content diff.
  // Directories have no content, so they only ever show mode changes.
  while (b != before.end() || a != after.end()) {
    if (a == after.end() || (b != before.end() && b->first < a->first)) {
      out += "- " + b->first + "\n";
      ++b;
    } else if (b == before.end() || a->first < b->first) {
      out += "+ " + a->first + " (" + octal(a->second.mode) + ")\n" + indent(a->second.content);
      ++a;
    } else {
      if (a->second.mode != b->second.mode) {
        out += "~ " + a->first + " mode " + octal(b->second.mode) + " -> " + octal(a->second.mode) + "\n";
      }
      if (a->second.content != b->second.content) {
        out += "~ " + a->first + "\n" + line_diff(b->second.content, a->second.content);
      }
      ++a;
      ++b;
    }
  }
  return out;
}

std::string strip_reasons(const std::string &text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // rfind at 0 tests for a prefix, so only lines with "##" in the first column go. Every kept
    // line ends with a line feed, even a last line that had none.
    if (line.rfind("##", 0) != 0) out += line + "\n";
  }
  return out;
}

}  // namespace vtest
