// Unicode helpers shared by the text operations and the sorted string lists.
// Every failure is recorded in the error state.
//
// Two implementations stand behind the case mapping and the collation
// (map_upper, collation_ready, collate, collate_upper): ICU's in the core library
// (unicode_case_map.cpp, unicode_open_collator.cpp), and a built-in one
// without ICU (corelib/builtin/) that the update driver links in place of
// it, so that the updater an update carries starts on a system with another
// ICU or none. The rest of this header is one implementation for both.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexa::unicode {

// The process's collation locale: "" (root) in this system.
const char *collation_locale();
// Checks the locale name once per process; false with ERR_NOT_FOUND.
bool check_locale();
// Opens the process's collator on first use; false with ERR_FILE_OPEN.
bool collation_ready();

// UTF-8 to UTF-16; nullopt with ERR_GENERAL (invalid input) or ERR_OUT_OF_MEMORY.
std::optional<std::u16string> to_utf16(std::string_view utf8);
// UTF-16 to UTF-8; nullopt with ERR_GENERAL or ERR_OUT_OF_MEMORY.
std::optional<std::string> to_utf8(std::u16string_view utf16);
// Upper-cased for the collation locale; nullopt with the error recorded.
// ICU only (not in the built-in implementation).
std::optional<std::u16string> upper(std::u16string_view text);
// True for well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
bool valid_utf8(std::string_view text);

// An upper-cased UTF-8 text, kept in an inline buffer when short.
class Upper8 {
 public:
  Upper8() = default;
  Upper8(const Upper8 &) = delete;
  Upper8 &operator=(const Upper8 &) = delete;
  std::string_view view() const { return {data_, size_}; }

 private:
  friend bool upper_utf8(std::string_view utf8, Upper8 &out);
  friend bool map_upper(std::string_view utf8, Upper8 &out);
  char buf_[256];
  std::string heap_;
  const char *data_ = buf_;
  std::size_t size_ = 0;
};

// Upper-cases UTF-8 for the collation locale; false with ERR_GENERAL
// (invalid UTF-8, case mapping failed) or ERR_OUT_OF_MEMORY. ASCII text is
// mapped here; other text goes to map_upper.
bool upper_utf8(std::string_view utf8, Upper8 &out);
// The full (root locale) upper-casing of well-formed UTF-8 text that is not
// all ASCII; false with the error recorded. One of the two implementations.
bool map_upper(std::string_view utf8, Upper8 &out);
// Collator order of two UTF-8 texts: -1, 0 or 1; -2 with the error recorded.
int collate(std::string_view a, std::string_view b);
// Upper-cases two UTF-8 texts (not both ASCII) and collates them: -1, 0 or
// 1; -2 with the error recorded, ERR_GENERAL for a text that is not
// well-formed (as valid_utf8 sees it). One of the two implementations (ICU's
// works on UTF-16, the form its case mapping and collation are fastest on;
// its conversion refuses the same ill-formed bytes).
int collate_upper(std::string_view a, std::string_view b);
// Upper-cases both texts and collates them: -1, 0 or 1; -2 with the error
// recorded (no collator, invalid UTF-8, ...).
int case_cmp(std::string_view a, std::string_view b);

}  // namespace vexa::unicode
