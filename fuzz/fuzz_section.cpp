// Fuzzes the sectioned-file reader and rewriter: any file content and
// section name. Checks that a section read and written back reads the same,
// that the list of headers survives, that a rewrite which finds nothing
// keeps every byte, and that appending adds exactly the new section.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <string>
#include <vector>

#include <vlibc/error.h>
#include <vlibc/section.h>

#include "fuzz/fuzz_util.h"

namespace {

struct Hash {
  PVLIBSZHASH h = VLIBCSzHashAlloc(512);
  ~Hash() { VLIBCSzHashFree(h); }
  std::map<std::string, std::string> map() const {
    std::map<std::string, std::string> m;
    for (int i = 0; i < h->nSlot; ++i)
      if (h->slots[i].szKey) m[h->slots[i].szKey] = h->slots[i].szValue;
    return m;
  }
};

struct List {
  PVLIBSZLIST l = VLIBCSzListAlloc(512);
  ~List() { VLIBCSzListFree(l); }
  std::vector<std::string> items() const {
    std::vector<std::string> v;
    for (int i = 0; i < l->nItem; ++i) v.emplace_back(VLIBCSzListGet(l, i));
    return v;
  }
};

// A text that reads back as itself when written without quotes.
bool trim_stable(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  if (!s.empty() && (blank(s.front()) || blank(s.back()))) return false;
  return !(s.size() >= 2 && s.front() == '"' && s.back() == '"');
}

// A header for rewriting: "[" first and "]" last but white space.
bool is_header(std::string_view line) {
  line = vfuzz::c_view(line);
  if (line.empty() || line[0] != '[') return false;
  auto end = line.find_last_not_of(" \t\n\v\f\r");
  return end != std::string_view::npos && end > 0 && line[end] == ']';
}

// Whether the body of the first section `name` holds a line that begins with
// "[" without being a header: reading stops there, rewriting goes on, so
// the two see different bodies.
bool body_has_broken_header(std::string_view text, const std::string &name) {
  bool inside = false, seen = false, broken = false;
  vfuzz::for_each_line(text, [&](std::string_view line) {
    if (broken || (seen && !inside)) return;
    if (!seen) {
      seen = inside =
          VLIBCFileMatchSection(line.data(), static_cast<int>(line.size()), name.c_str()) == 1;
      return;
    }
    if (is_header(line)) {
      inside = false;
    } else if (!line.empty() && line[0] == '[') {
      broken = true;
    }
  });
  return broken;
}

bool names(std::string_view text, const std::string &name) {
  bool found = false;
  vfuzz::for_each_line(text, [&](std::string_view line) {
    if (!found)
      found = VLIBCFileMatchSection(line.data(), static_cast<int>(line.size()), name.c_str()) == 1;
  });
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const std::string name = fdp.ConsumeRandomLengthString(24).c_str();
  const bool plain_name = name.find_first_of("\n\r") == std::string::npos;
  const std::string content = fdp.ConsumeRemainingBytesAsString();
  const std::string path = vfuzz::scratch().file("sect.conf");
  vfuzz::write_file(path, content);

  List before;
  const int n_before = VLIBCFileEnumSection(path.c_str(), &before.l);
  FUZZ_CHECK(n_before >= -1);

  Hash got;
  const int entries = VLIBCFileGetSection(path.c_str(), name.c_str(), &got.h);
  FUZZ_CHECK(entries >= 0 && entries == got.h->nEntry);
  const bool present = names(content, name);
  if (!present) FUZZ_CHECK(entries == 0);

  if (entries > 0) {
    // Written back with the quoting format, the section reads the same.
    FUZZ_CHECK(VLIBCFileSetSection(path.c_str(), name.c_str(), nullptr, got.h,
                                   "\t%s=\"%s\"\n") == 1);
    // Round trips hold when reading and rewriting see the same body.
    bool keys_stable = !body_has_broken_header(content, name), values_stable = true;
    for (const auto &[k, v] : got.map()) {
      keys_stable = keys_stable && trim_stable(k);
      values_stable = values_stable && trim_stable(v);
      // Written without an indent, a key that begins with "[" ends the body.
      values_stable = values_stable && k[0] != '[';
      // Reading takes a body line that begins with "#" or ";" for an entry,
      // rewriting keeps it as a comment after the new entries: read again,
      // such a key has the value of the kept line.
      keys_stable = keys_stable && k[0] != '#' && k[0] != ';';
    }
    Hash again;
    FUZZ_CHECK(VLIBCFileGetSection(path.c_str(), name.c_str(), &again.h) >= 1);
    if (keys_stable) FUZZ_CHECK(again.map() == got.map());
    List after;
    const int n_after = VLIBCFileEnumSection(path.c_str(), &after.l);
    if (n_before >= 0) FUZZ_CHECK(n_after == n_before && after.items() == before.items());

    // Setting one value keeps the others.
    FUZZ_CHECK(VLIBCFileSetSectionValue(path.c_str(), name.c_str(), "fuzz key", "fuzz=value",
                                        "%s=%s\n") == 0);
    Hash third;
    FUZZ_CHECK(VLIBCFileGetSection(path.c_str(), name.c_str(), &third.h) >= 0);
    auto want = got.map();
    want["fuzz key"] = "fuzz=value";
    if (keys_stable && values_stable) FUZZ_CHECK(third.map() == want);
  } else {
    // Nothing to remove: every byte stays; something to remove: gone.
    const int rc = VLIBCFileRemoveSection(path.c_str(), name.c_str());
    FUZZ_CHECK(rc == (present ? 1 : 0));
    const std::string now = vfuzz::read_file(path);
    if (!present) {
      FUZZ_CHECK(now == content);
    } else {
      FUZZ_CHECK(!names(now, name));
    }

    // Appending adds exactly a line feed (when needed), the header and the pair.
    vfuzz::write_file(path, content);
    Hash add;
    FUZZ_CHECK(VLIBCSzHashSetValue(&add.h, "k", "v") >= 0);
    const int added = VLIBCFileAddSection(path.c_str(), name.c_str(), add.h, nullptr);
    const std::string appended = vfuzz::read_file(path);
    if (present) {
      FUZZ_CHECK(added == 0 && appended == content);
    } else {
      FUZZ_CHECK(added == 1);
      std::string want = content;
      if (want.empty() || want.back() != '\n') want += '\n';
      want += "[" + name + "]\nk=v\n";
      FUZZ_CHECK(appended == want);
      if (plain_name) {
        Hash back;
        FUZZ_CHECK(VLIBCFileGetSection(path.c_str(), name.c_str(), &back.h) == 1);
        FUZZ_CHECK(back.map() == (std::map<std::string, std::string>{{"k", "v"}}));
      }
    }
  }

  Hash pairs;
  FUZZ_CHECK(VLIBCFileGetPair(path.c_str(), &pairs.h) >= 0);
  return 0;
}
