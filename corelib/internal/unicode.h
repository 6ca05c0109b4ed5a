// Unicode helpers shared by the text operations and the sorted string lists.
// Every failure is recorded in the error state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <unicode/ucol.h>

namespace vexa::unicode {

// The process's collation locale: "" (root) in this system.
const char *collation_locale();
// Checks the locale name once per process; false with ERR_NOT_FOUND.
bool check_locale();
// The process's collator, opened on first use; NULL with ERR_FILE_OPEN.
UCollator *collator();

// UTF-8 to UTF-16; nullopt with ERR_GENERAL (invalid input) or ERR_OUT_OF_MEMORY.
std::optional<std::u16string> to_utf16(std::string_view utf8);
// UTF-16 to UTF-8; nullopt with ERR_GENERAL or ERR_OUT_OF_MEMORY.
std::optional<std::string> to_utf8(std::u16string_view utf16);
// Upper-cased for the collation locale; nullopt with the error recorded.
std::optional<std::u16string> upper(std::u16string_view text);
// to_utf16 then upper.
std::optional<std::u16string> upper_utf8(std::string_view utf8);
// Collator order of two texts: -1, 0 or 1; -2 when there is no collator.
int collate(std::u16string_view a, std::u16string_view b);

}  // namespace vexa::unicode
