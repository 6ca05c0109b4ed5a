// Reading and writing the run journal (updater/internal/run_journal.h).
#include "updater/internal/run_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <vlibc/error.h>

#include "corelib/internal/fd.h"
#include "corelib/internal/rewrite.h"
#include "corelib/internal/sha256.h"

namespace updt {
namespace {

// This must be the journal's first line; journal_read rejects any file whose first line differs.
constexpr const char *kMagic = "vexaupdate-journal 1";

struct StateName {
  RunJournal::State state;
  const char *name;
};
// Maps states to names both ways, for journal_text and parse_line. kNone has no entry, so it is
// written as "none", which parse_line rejects.
constexpr StateName kStates[] = {
    {RunJournal::State::kSaving, "saving"},           {RunJournal::State::kSaved, "saved"},
    {RunJournal::State::kFlashing, "flashing"},       {RunJournal::State::kRollingBack, "rolling-back"},
    {RunJournal::State::kClean, "clean"},
};

// A field without blanks: bytes up to 0x20, '%' and from 0x7F as %XX.
std::string escape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c <= 0x20 || c == '%' || c >= 0x7F) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  // An empty value becomes "-", so a field never vanishes between blanks and the field count stays
  // fixed. For example, "a b" is written as "a%20b" and "%" as "%25".
  return out.empty() ? "-" : out;
}

bool unescape(std::string_view s, std::string &out) {
  out.clear();
  if (s == "-") return true;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // A '%' needs two more characters: "%41" gives "A", and a trailing "%4" fails.
    if (i + 2 >= s.size()) return false;
    char hex[3] = {s[i + 1], s[i + 2], 0};
    char *end = nullptr;
    long v = std::strtol(hex, &end, 16);
    if (end != hex + 2) return false;
    out += static_cast<char>(v);
    i += 2;
  }
  return true;
}

// Fails unless the string and its terminator fit, so a 64-character value needs a 65-byte field.
bool copy_field(char *dst, size_t size, const std::string &s) {
  if (s.size() >= size) return false;
  std::memcpy(dst, s.c_str(), s.size() + 1);
  return true;
}

// Only 64 lowercase hex digits are accepted, which is the form journal_text writes back.
bool is_sha(const std::string &s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool to_uint(const std::string &s, unsigned int &v) {
  char *end = nullptr;
  errno = 0;
  // Base 0 reads "0x" as hex and a leading 0 as octal; otherwise decimal. An empty string,
  // trailing characters, errno, or values above 32 bits fail.
  unsigned long long n = std::strtoull(s.c_str(), &end, 0);
  if (s.empty() || *end || errno || n > 0xFFFFFFFFull) return false;
  v = static_cast<unsigned int>(n);
  return true;
}

// The first word is the key and the rest are blank-separated fields. An unknown key or wrong field
// count fails the whole read. A repeated scalar key overwrites; partition and image lines append.
bool parse_line(const std::string &line, RunJournal &j) {
  std::istringstream in(line);
  std::string key;
  in >> key;
  std::vector<std::string> f;
  for (std::string w; in >> w;) f.push_back(w);
  if (key == "state" && f.size() == 1) {
    for (const StateName &s : kStates) {
      if (f[0] == s.name) {
        j.state = s.state;
        return true;
      }
    }
    return false;
  }
  if (key == "ended" && f.size() == 1) {
    unsigned int code = 0;
    if (!to_uint(f[0], code) || code > 255) return false;
    j.ended = static_cast<int>(code);
    return true;
  }
  if ((key == "from" || key == "to" || key == "started" || key == "step" ||
       key == "directory") && f.size() == 1) {
    std::string v;
    if (!unescape(f[0], v)) return false;
    if (key == "from") j.from = v;
    else if (key == "to") j.to = v;
    else if (key == "started") j.started = v;
    else if (key == "step") j.step = v;
    else j.dirDev = v;
    return true;
  }
  if (key == "partition" && f.size() == 7) {
    UPDT_SAVED_PARTITION p{};
    std::string name, dev;
    if (!unescape(f[0], name) || !unescape(f[1], dev) || !is_sha(f[6])) return false;
    // Fields in order: name, device, base, size, data length, device size, then the SHA-256.
    if (!copy_field(p.szName, sizeof p.szName, name) || !copy_field(p.szDev, sizeof p.szDev, dev) ||
        !to_uint(f[2], p.base) || !to_uint(f[3], p.size) || !to_uint(f[4], p.datalen) ||
        !to_uint(f[5], p.devSize) || !copy_field(p.szSha256, sizeof p.szSha256, f[6])) {
      return false;
    }
    j.parts.push_back(p);
    return true;
  }
  if (key == "image" && f.size() == 3) {
    UPDT_SAVED_IMAGE img{};
    std::string file;
    if (!unescape(f[0], file) || !copy_field(img.szFile, sizeof img.szFile, file)) return false;
    // "- -" marks an image that was not saved; anything else must be a size and a digest.
    if (f[1] == "-" && f[2] == "-") {
      img.blSaved = 0;
    } else {
      unsigned int size = 0;
      if (!to_uint(f[1], size) || !is_sha(f[2])) return false;
      img.blSaved = 1;
      img.llSize = size;
      // 65 bytes copies the 64 digits checked by is_sha plus the terminator.
      std::memcpy(img.szSha256, f[2].c_str(), 65);
    }
    j.images.push_back(img);
    return true;
  }
  return false;
}

}  // namespace

const char *state_name(RunJournal::State s) {
  for (const StateName &n : kStates) {
    if (n.state == s) return n.name;
  }
  return "none";
}

bool journal_read(const std::string &path, RunJournal &j) {
  j = RunJournal{};
  vexa::SourceFile src;
  switch (src.open(path.c_str())) {
    case vexa::SourceFile::Open::kOk: break;
    // A missing file gives true with an empty journal. Any other open or read failure gives false.
    case vexa::SourceFile::Open::kCannotOpen: return errno == ENOENT;
    default: return false;
  }
  if (!src.read_all(ERR_FILE_OPEN)) return false;
  vexa::Sha256 h;
  h.update(src.text().data(), src.text().size());
  // The digest covers the raw text as read, before any parsing.
  j.digest = h.hex();
  std::istringstream in{std::string(src.text())};
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (!parse_line(line, j)) return false;
  }
  // A journal without a state line, or one left at kNone, is rejected.
  return j.state != RunJournal::State::kNone;
}

std::string journal_text(const RunJournal &j) {
  std::ostringstream out;
  out << kMagic << "\n";
  out << "state " << state_name(j.state) << "\n";
  out << "started " << escape(j.started) << "\n";
  out << "from " << escape(j.from) << "\n";
  out << "to " << escape(j.to) << "\n";
  // step and directory are left out when empty, and ended when negative, so reading them back
  // leaves those fields at their reset values.
  if (!j.step.empty()) out << "step " << escape(j.step) << "\n";
  if (j.ended >= 0) out << "ended " << j.ended << "\n";
  if (!j.dirDev.empty()) out << "directory " << escape(j.dirDev) << "\n";
  char num[64];
  for (const UPDT_SAVED_PARTITION &p : j.parts) {
    // Numbers are written as 0x%08X, which to_uint reads back through base 0.
    std::snprintf(num, sizeof num, "0x%08X 0x%08X 0x%08X 0x%08X", p.base, p.size, p.datalen,
                  p.devSize);
    out << "partition " << escape(p.szName) << " " << escape(p.szDev) << " " << num << " "
        << p.szSha256 << "\n";
  }
  for (const UPDT_SAVED_IMAGE &img : j.images) {
    out << "image " << escape(img.szFile) << " ";
    if (img.blSaved) {
      out << img.llSize << " " << img.szSha256 << "\n";
    } else {
      out << "- -\n";
    }
  }
  return out.str();
}

bool journal_write(const std::string &path, const std::string &text) {
  vexa::Rewrite rw;
  if (!rw.create(path.c_str(), 0, 0, 0600) || !rw.write(text) || !rw.commit()) return false;
  // The rename reaches the disk with the directory.
  std::string dir = path.substr(0, path.rfind('/') + 1);
  vexa::UniqueFd d(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return d && ::fsync(d.get()) == 0;
}

}  // namespace updt
