// Fuzzes the line matcher and the line edits: any file content, pattern,
// flags and new text. Results are compared with a small model of the
// matching rules (case-insensitive matching only on ASCII text, where
// upper-casing is plain).
#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>
#include <vector>

#include <vlibc/error.h>
#include <vlibc/line.h>

#include "fuzz/fuzz_util.h"

namespace {

// Model of the matcher: whether the line matches, or nullopt when case-insensitive matching meets
// a byte at or above 0x80, where plain upper-casing cannot predict the result.
std::optional<bool> model_match(std::string_view line, std::string pattern, int flags) {
  line = vfuzz::c_view(line);
  // A line starting with '#' or ';' never matches, whatever the pattern or flags.
  if (!line.empty() && (line[0] == '#' || line[0] == ';')) return false;
  std::string l(line);
  if (flags & LINE_MATCH_NOCASE) {
    for (std::string *s : {&l, &pattern}) {
      for (char &c : *s) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
    }
  }
  std::string_view v = l;
  if (flags & LINE_MATCH_PREFIX) return v.starts_with(pattern);
  // With both flags set, the prefix test wins. The suffix test ignores the line feed, so "abc\n"
  // ends with "bc".
  if (flags & LINE_MATCH_SUFFIX) return v.substr(0, v.find('\n')).ends_with(pattern);
  return v.find(pattern) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  // Only the five line flags reach the code under test; any other bit is dropped.
  const int flags = fdp.ConsumeIntegral<uint16_t>() &
                    (LINE_LAST | LINE_MATCH_PREFIX | LINE_MATCH_SUFFIX | LINE_AFTER |
                     LINE_MATCH_NOCASE);
  // Copying through c_str() cuts the pattern at its first NUL, so the model sees what the C
  // functions see.
  const std::string pattern = fdp.ConsumeRandomLengthString(24).c_str();
  const bool use_pattern = fdp.ConsumeBool();
  const bool remove = fdp.ConsumeBool();
  const std::string text = fdp.ConsumeRandomLengthString(24).c_str();
  const std::string content = fdp.ConsumeRemainingBytesAsString();
  const std::string path = vfuzz::scratch().file("lines");

  std::vector<std::string_view> lines;
  vfuzz::for_each_line(content, [&](std::string_view l) { lines.push_back(l); });

  // The matcher against the model; the chosen line (1-based, 0: none).
  bool modelled = true;
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string cline(vfuzz::c_view(lines[i]));
    const int got = VLIBCFileLineMatch(cline.c_str(), pattern.c_str(), flags);
    FUZZ_CHECK(got == 0 || got == 1);
    auto want = model_match(lines[i], pattern, flags);
    // The model cannot judge this line, so the later checks on the chosen line are skipped.
    if (!want) {
      modelled = false;
      continue;
    }
    FUZZ_CHECK(got == (*want ? 1 : 0));
    if (*want && (chosen == 0 || (flags & LINE_LAST))) chosen = i + 1;
  }

  // Reading the chosen line.
  vfuzz::write_file(path, content);
  char buf[256];
  const int rc_get = VLIBCFileGetLine(path.c_str(), pattern.c_str(), buf, sizeof buf, flags);
  FUZZ_CHECK(rc_get >= -1);
  if (modelled) {
    if (chosen == 0) {
      FUZZ_CHECK(rc_get == 0 && VLIBCErrGet() == ERR_NOT_FOUND);
    } else {
      std::string want(vfuzz::c_view(lines[chosen - 1]));
      if (!want.empty() && want.back() == '\n') want.pop_back();
      // The result counts the terminating NUL, so a 255-byte line fits the 256-byte buffer and a
      // 256-byte line fails with -1.
      if (want.size() + 1 <= sizeof buf) {
        FUZZ_CHECK(rc_get == static_cast<int>(want.size() + 1) && want == buf);
      } else {
        FUZZ_CHECK(rc_get == -1 && VLIBCErrGet() == ERR_BUFFER_TOO_SMALL);
      }
    }
  }
  // Reading must leave the file byte for byte as it was.
  FUZZ_CHECK(vfuzz::read_file(path) == content);

  // Replacing or deleting it.
  const int rc_set = VLIBCFileSetLine(path.c_str(), pattern.c_str(), remove ? nullptr : text.c_str(),
                                      flags);
  FUZZ_CHECK(rc_set == 0 || rc_set == 1);
  if (modelled) {
    std::string want;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Every line but the chosen one is kept. The chosen one is dropped or becomes the text plus
      // a line feed.
      if (i + 1 != chosen) {
        want += lines[i];
      } else if (!remove) {
        want += text + "\n";
      }
    }
    FUZZ_CHECK(rc_set == (chosen ? 1 : 0));
    FUZZ_CHECK(vfuzz::read_file(path) == want);
  }

  // Inserting a line.
  vfuzz::write_file(path, content);
  // Without a pattern, the new line goes first, or last with LINE_AFTER, so the model applies even
  // when matching was not modelled.
  const char *pat = use_pattern ? pattern.c_str() : nullptr;
  const int rc_add = VLIBCFileAddLine(path.c_str(), pat, text.c_str(), flags);
  FUZZ_CHECK(rc_add == 0 || rc_add == 1);
  if (modelled || !use_pattern) {
    std::size_t position = 1;
    if (use_pattern) position = chosen ? chosen + ((flags & LINE_AFTER) ? 1 : 0) : 0;
    else if (flags & LINE_AFTER) position = lines.size() + 1;
    std::string want;
    if (position == 0) {
      want = content;
    } else {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 == position) want += text + "\n";
        want += lines[i];
      }
      // Past the last line, a missing final line feed is added before the new line.
      if (position > lines.size()) {
        if (!want.empty() && want.back() != '\n') want += '\n';
        want += text + "\n";
      }
    }
    FUZZ_CHECK(rc_add == (position ? 1 : 0));
    FUZZ_CHECK(vfuzz::read_file(path) == want);
  }
  return 0;
}
