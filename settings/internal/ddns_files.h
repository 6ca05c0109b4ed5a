// Files of the DDNS store shared by its operations.
#pragma once

namespace vexa::settings {

// Line format of the provider sections.
inline constexpr const char *kDdnsLineFormat = "\t%s=%s\n";

// The file that holds the section of provider `name`.
const char *ddns_file_of(const char *name);

// Makes sure the store file `path` exists before a section is appended to
// it: a missing file is created empty with mode 0600 (it holds account
// names and passwords) and never through a link. Returns false when a file
// cannot be created (logged by the caller).
bool ddns_create_store(const char *path);

}  // namespace vexa::settings
