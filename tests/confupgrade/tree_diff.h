// Snapshots of a sandboxed appliance tree and a readable difference of two
// snapshots: created and deleted files, mode changes, and a line diff of
// every changed text file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sandbox/sandbox.h"

namespace vtest {

struct TreeEntry {
  unsigned mode = 0;  // permission bits; directories end their path in "/"
  std::string content;
};
using Tree = std::map<std::string, TreeEntry>;

// Every directory, regular file and symbolic link below the given roots of
// the sandbox (paths inside the root; missing roots are skipped). Lines of
// the update log lose their time stamp; binary files read as
// "<binary N bytes, crc C>".
Tree snapshot(Sandbox &sb, const std::vector<std::string> &roots);

// "+ path (mode)" with the new content, "- path" for a deleted file,
// "~ path" with a line diff (" ", "-", "+" lines) for a changed one, and
// "~ path mode A -> B" for a mode change; paths in order.
std::string tree_diff(const Tree &before, const Tree &after);

// The text without its lines that begin with "##" (reasons written next to
// the expected difference).
std::string strip_reasons(const std::string &text);

}  // namespace vtest
