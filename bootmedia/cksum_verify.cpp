// Verifying files against a checksum list "checksum.vexa": the one reader of both lists.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bootmedia/boot_images.h"
#include "bootmedia/internal/cksum_list.h"
#include "corelib/internal/file.h"
#include "corelib/internal/read_first_line.h"
#include "corelib/internal/shared_dir.h"
#include "corelib/internal/shell_quote.h"
#include "corelib/internal/shell_run.h"
#include "corelib/internal/scratch_file.h"
#include "corelib/internal/diag.h"

namespace {

constexpr size_t kLineMax = 512;  // 511 characters and the terminating zero

struct Entry {
  std::string_view crc, size, path, offset, sample;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits text at blanks and tabs.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::string_view strip_line_end(const char *line) {
  std::string_view s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A decimal number (optional sign) taking the whole text.
bool number(std::string_view text, long long &out) {
  if (text.empty() || text.size() > 20) return false;
  std::string s(text);
  errno = 0;
  char *end = nullptr;
  out = std::strtoll(s.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

bool parse_entry(std::string_view line, Entry &e) {
  std::vector<std::string_view> w = words(line);
  if (w.size() < 5) return false;
  if (w[0].size() > 15 || w[1].size() > 15 || w[2].size() > 255 || w[3].size() > 15 ||
      w[4].size() > 15) {
    return false;
  }
  e = Entry{w[0], w[1], w[2], w[3], w[4]};
  return true;
}

int run(const std::string &cmd) { return vexa::shell_run(cmd.c_str()).ok() ? 0 : -1; }

// Writes what the checksum tool says about the file into the scratch file.
int tool_output(const std::string &path, const struct stat &st, const vexa::ScratchFile &tmp) {
  std::string out = vexa::shell_quote(tmp.path());
  if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
    return run("/bin/echo \"0 0\" > " + out);
  }
  if (S_ISLNK(st.st_mode)) {
    return run("/bin/echo \"0 " + std::to_string(static_cast<long>(st.st_size)) + "\" > " + out);
  }
  return run(std::string(VEXA_CKSUM_TOOL) + " -o 3 " + vexa::shell_quote(path) + " > " + out);
}

// The first two words of the scratch file's first line (the tool's CRC and
// size), or nothing when the line or a word is missing.
std::vector<std::string> tool_words(const vexa::ScratchFile &tmp) {
  char line[kLineMax];
  if (vexa::read_first_line(tmp.path(), line) <= 0) return {};
  std::vector<std::string_view> w = words(strip_line_end(line));
  if (w.size() < 2) return {};
  return {std::string(w[0]), std::string(w[1])};
}

// The one line that names a file whose entry does not verify, with what the
// list says and what the file has, so that a failed update says which file.
void log_mismatch(const std::string &path, const Entry &e, const std::vector<std::string> &tool,
                  long long sample, long long size) {
  std::string has = tool.empty() ? std::string("no checksum") : "crc " + tool[0];
  VEXA_LOG("checksum list: %s does not match its entry: listed crc %.*s size %.*s sample %.*s, "
           "file has %s size %lld sample %lld",
           path.c_str(), static_cast<int>(e.crc.size()), e.crc.data(),
           static_cast<int>(e.size.size()), e.size.data(), static_cast<int>(e.sample.size()),
           e.sample.data(), has.c_str(), size, sample);
}

struct Sums {
  long long size = 0, offset = 0, sample = 0;
};

int check_entry(const std::string &dir, const Entry &e, Sums &sums) {
  std::string path = dir + "/" + std::string(e.path);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    VEXA_LOG("checksum list: %s is listed but cannot be examined [%s]", path.c_str(),
             std::strerror(errno));
    return VEXA_CKSUM_ERR_STAT;
  }
  // The tool's output goes to a private scratch file ("/tmp/cksum.XXXXXX"),
  // never to a fixed name in /tmp where a link could be planted.
  vexa::ScratchFile tmp(VEXA_CKSUM_TMP_STEM);
  if (!tmp.ok() || tool_output(path, st, tmp) != 0) return VEXA_CKSUM_ERR_TOOL;
  long long field_offset, field_sample, field_size;
  if (!number(e.offset, field_offset) || !number(e.sample, field_sample) ||
      !number(e.size, field_size)) {
    return VEXA_CKSUM_ERR_FORMAT;
  }
  long long offset, sample, size;
  if (VEXACksumSample(path.c_str(), field_offset, &offset, &sample, &size) != 0) {
    // A file shorter than its entry says lands here: the listed offset then
    // points before its start.
    VEXA_LOG("checksum list: %s does not match its entry: listed size %.*s offset %.*s, "
             "file has size %lld",
             path.c_str(), static_cast<int>(e.size.size()), e.size.data(),
             static_cast<int>(e.offset.size()), e.offset.data(),
             static_cast<long long>(S_ISREG(st.st_mode) ? st.st_size : 0));
    return VEXA_CKSUM_ERR_SAMPLE;
  }
  std::vector<std::string> tool = tool_words(tmp);
  if (field_sample != sample || field_size != size || tool.empty() || tool[0] != e.crc ||
      tool[1] != e.size) {
    log_mismatch(path, e, tool, sample, size);
    return VEXA_CKSUM_ERR_MISMATCH;
  }
  sums.offset += field_offset;
  sums.size += size;
  sums.sample += field_sample;
  return 0;
}

// "#", blanks, "Vexacksum" and the three sums in the order size, offset, sample.
bool trailer_matches(std::string_view line, const Sums &sums) {
  line.remove_prefix(1);
  std::vector<std::string_view> w = words(line);
  long long size, offset, sample;
  return w.size() == 4 && w[0] == VEXA_CKSUM_TRAILER && number(w[1], size) &&
         number(w[2], offset) && number(w[3], sample) && size == sums.size &&
         offset == sums.offset && sample == sums.sample;
}

// The named file is a regular file below dir, reached through real
// directories only: no component is a link, none is "..".
bool regular_below(const std::string &dir, std::string_view rel) {
  std::string path = dir;
  struct stat st;
  size_t i = 0;
  bool any = false;
  while (i < rel.size()) {
    size_t slash = rel.find('/', i);
    std::string_view part = rel.substr(i, slash == std::string_view::npos ? rel.size() - i : slash - i);
    i = slash == std::string_view::npos ? rel.size() : slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    if (any && !(::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return false;
    path += "/";
    path += part;
    any = true;
  }
  return any && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The list file: as fopen(3) opens it, or, for the update's list, only a
// regular file at that very name (no link followed, a FIFO never waited on).
vexa::UniqueFile open_list(const std::string &list, bool regular_only) {
  if (!regular_only) return vexa::UniqueFile(std::fopen(list.c_str(), "re"));
  int fd = vexa::open_regular(list.c_str());
  if (fd < 0) return {};
  std::FILE *f = ::fdopen(fd, "r");
  if (!f) ::close(fd);
  return vexa::UniqueFile(f);
}

int verify(const char *szDir, const vexa::boot::ListRule &rule) {
  if (!szDir || !*szDir) return VEXA_CKSUM_ERR_PARAM;
  std::string dir(szDir);
  vexa::UniqueFile file = open_list(dir + "/" + VEXA_CKSUM_LIST, rule.regular_files_only);
  if (!file) return VEXA_CKSUM_ERR_OPEN;
  std::FILE *f = file.get();

  std::vector<bool> listed(rule.must_list.size(), false);
  Sums sums;
  int verified = 0;
  bool trailer = false;
  char line[kLineMax];
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] == '\n' || line[0] == '\0') return VEXA_CKSUM_ERR_FORMAT;
    if (line[0] == '#') {
      if (!trailer_matches(strip_line_end(line), sums)) return VEXA_CKSUM_ERR_TRAILER;
      trailer = true;
      break;  // lines after the trailer are not read
    }
    bool last = std::feof(f) || std::ferror(f);
    Entry e;
    if (!parse_entry(strip_line_end(line), e)) return VEXA_CKSUM_ERR_FORMAT;
    if (rule.regular_files_only && !regular_below(dir, e.path)) {
      VEXA_LOG("checksum list: %s/%.*s is not a regular file below the list's directory",
               dir.c_str(), static_cast<int>(e.path.size()), e.path.data());
      return VEXA_CKSUM_ERR_KIND;
    }
    Sums next = sums;
    if (int rc = check_entry(dir, e, next); rc != 0) return rc;
    if (last) break;
    sums = next;
    ++verified;
    for (size_t i = 0; i < listed.size(); ++i) {
      if (rule.must_list[i] && e.path == rule.must_list[i]) listed[i] = true;
    }
  }
  if (verified == 0) return VEXA_CKSUM_ERR_EMPTY;
  if (rule.trailer_required && !trailer) return VEXA_CKSUM_ERR_TRAILER;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (!listed[i]) {
      VEXA_LOG("checksum list: %s/%s has no entry for %s", dir.c_str(), VEXA_CKSUM_LIST,
               rule.must_list[i] ? rule.must_list[i] : "");
      return VEXA_CKSUM_ERR_EMPTY;
    }
  }
  return 0;
}

}  // namespace

int vexa::boot::verify_list(const char *dir, const ListRule &rule) {
  try {
    return verify(dir, rule);
  } VEXA_ENTRY_CATCH(VEXA_CKSUM_ERR_OPEN)
}

extern "C" int VEXACksumVerify(const char *szDir, int blTrailerRequired) {
  try {
    return verify(szDir, vexa::boot::ListRule{.trailer_required = blTrailerRequired != 0});
  } VEXA_ENTRY_CATCH(VEXA_CKSUM_ERR_OPEN)
}
