// Fuzzes the key-value reader VLIBCFileGetKeyValue: any file content, any
// key, buffer sizes around the value's length. First-match reads are
// compared with a small model of the reading rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <vlibc/error.h>
#include <vlibc/keyvalue.h>

#include "fuzz/fuzz_util.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// The line break is "\n" or "\r\n"; a lone "\r" at the end is text.
std::string_view strip_break(std::string_view s) {
  if (!s.empty() && s.back() == '\n') {
    s.remove_suffix(1);
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  }
  return s;
}

// The value of the first line whose key is `key`; nullopt when absent.
std::optional<std::string> model_first(std::string_view text, std::string_view key) {
  std::optional<std::string> result;
  bool decided = false;
  vfuzz::for_each_line(text, [&](std::string_view line) {
    if (decided) return;
    line = vfuzz::c_view(line);
    if (!line.empty() && (line[0] == '#' || line[0] == ';')) return;
    auto start = line.find_first_not_of('=');
    std::string_view rest = start == std::string_view::npos ? std::string_view{} : line.substr(start);
    auto eq = rest.find('=');
    std::string_view k = trim(eq == std::string_view::npos ? rest : rest.substr(0, eq));
    if (key.empty() || k != key) return;
    decided = true;
    if (eq == std::string_view::npos) return;
    std::string_view v = strip_break(rest.substr(eq + 1));
    if (!v.empty()) result = std::string(trim(v));
  });
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const int flags = fdp.ConsumeIntegralInRange<int>(0, 3);
  const std::string key = fdp.ConsumeRandomLengthString(64).c_str();
  const int slack = fdp.ConsumeIntegralInRange<int>(-2, 2);
  const std::string content = fdp.ConsumeRemainingBytesAsString();
  const std::string path = vfuzz::scratch().file("kv.conf");
  vfuzz::write_file(path, content);

  // The length alone, then into a buffer around that length.
  const int need = VLIBCFileGetKeyValue(path.c_str(), key.c_str(), nullptr, 0, flags);
  FUZZ_CHECK(need >= 0);
  const int cb = need > 0 ? need + slack : 8;
  std::vector<char> buf(static_cast<std::size_t>(cb > 0 ? cb : 0) + 1, '\x55');
  const int rc = VLIBCFileGetKeyValue(path.c_str(), key.c_str(), cb > 0 ? buf.data() : nullptr,
                                      cb > 0 ? cb : 0, flags);
  if (need == 0) {
    FUZZ_CHECK(rc == 0 && VLIBCErrGet() == ERR_NOT_FOUND);
    FUZZ_CHECK(buf[0] == '\x55');
  } else if (cb <= 0) {
    FUZZ_CHECK(rc == need);
  } else if (need <= cb) {
    FUZZ_CHECK(rc == need);
    FUZZ_CHECK(std::strlen(buf.data()) == static_cast<std::size_t>(need - 1));
    FUZZ_CHECK(buf[static_cast<std::size_t>(cb)] == '\x55');  // nothing past the buffer
  } else {
    FUZZ_CHECK(rc == -1 && VLIBCErrGet() == ERR_BUFFER_TOO_SMALL);
    FUZZ_CHECK(buf[0] == '\x55');
  }

  if ((flags & 1) == 0) {
    auto want = model_first(content, key);
    FUZZ_CHECK(want.has_value() == (need > 0));
    if (want && need <= cb) FUZZ_CHECK(*want == buf.data());
  }
  FUZZ_CHECK(vfuzz::read_file(path) == content);  // reading never writes
  return 0;
}
