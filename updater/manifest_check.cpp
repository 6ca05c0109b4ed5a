// The manifest of an update compared with its directory, file by file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include <bootmedia/flash_patch.h>

#include "corelib/internal/fd.h"
#include "updater/internal/run_journal.h"
#include "updater/internal/update_signature.h"
#include "updater/signature.h"

namespace updt {
namespace {

// Entries at the top of the update directory that are not the package's:
// the manifest, its signature, and what the updater keeps there itself (the
// flash backups and the run journal, with the temporary file a killed run may
// have left while rewriting the journal: "update.journal.XXXXXX").
constexpr const char *kNotListed[] = {UPDT_MANIFEST, UPDT_MANIFEST_SIG, UPDT_FLASH_BACKUP_DIR,
                                      UPDT_JOURNAL_FILE};

// Bytes per read while hashing: as fast as larger reads, and the updater
// keeps no megabyte of heap for the rest of its run.
constexpr size_t kChunk = 64 << 10;

// `sha` is the digest read from the manifest; `seen` is set by Walk only after the file on disk
// matched it, and check_manifest reports every entry still unseen as missing.
struct Listed {
  std::array<unsigned char, 32> sha{};
  bool seen = false;
};

// Only lower-case hex digits are accepted, so a manifest written with upper-case digits fails to
// parse.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A listed name: relative, no "." or ".." component, no empty one; a
// leading "./" (as `find . | xargs sha256sum` writes it) is dropped.
bool normal_name(std::string_view name, std::string &out) {
  while (name.starts_with("./")) name.remove_prefix(2);
  // Examples: "./a/b" becomes "a/b"; "/etc/x" fails on the leading slash, "a//b" on the empty part
  // and "a/../b" on "..".
  if (name.empty() || name.front() == '/') return false;
  size_t pos = 0;
  // `<=` lets a trailing slash be seen: for "a/" pos reaches size, the part is empty and the name
  // is refused.
  while (pos <= name.size()) {
    size_t slash = name.find('/', pos);
    std::string_view part = name.substr(pos, slash == std::string_view::npos ? slash : slash - pos);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  out.assign(name);
  return true;
}

// "<64 hex>  <name>" lines (sha256sum's binary marker " *" taken too).
std::string parse_manifest(std::string_view text, std::map<std::string, Listed> &out) {
  int number = 0;
  // Each pass takes one line; a last line without "\n" is still parsed, while a blank line
  // anywhere else fails the size test below.
  while (!text.empty()) {
    ++number;
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    Listed entry;
    // Layout: characters 0 to 63 are the digest, 64 is a space, 65 a space or '*', and the name
    // starts at 66, so the size must exceed 66 for the name to be non-empty.
    bool ok = line.size() > 66 && line[64] == ' ' && (line[65] == ' ' || line[65] == '*');
    for (size_t i = 0; ok && i < 32; ++i) {
      int hi = hex_value(line[2 * i]), lo = hex_value(line[2 * i + 1]);
      ok = hi >= 0 && lo >= 0;
      entry.sha[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    std::string name;
    if (!ok || !normal_name(line.substr(66), name)) {
      return "line " + std::to_string(number) + " of " UPDT_MANIFEST " is not \"<sha256>  <name>\"";
    }
    // Duplicates are found after normalisation, so "a" and "./a" count as the same name.
    if (!out.emplace(name, entry).second) {
      return name + " is listed twice in " UPDT_MANIFEST;
    }
  }
  return {};
}

// Besides the fixed names, it passes "update.journal." followed by exactly six characters, the
// temporary name of an interrupted journal rewrite.
bool not_listed_at_top(std::string_view name) {
  for (const char *n : kNotListed) {
    if (name == n) return true;
  }
  constexpr std::string_view journal_tmp = UPDT_JOURNAL_FILE ".";
  return name.size() == journal_tmp.size() + 6 && name.starts_with(journal_tmp);
}

class Walk {
 public:
  explicit Walk(std::map<std::string, Listed> &listed) : listed_(listed) {}

  // Every entry below the open directory `dfd`, named `prefix` + its name.
  std::string dir(int dfd, const std::string &prefix) {
    // dup, because closedir closes the descriptor it was given and `dfd` still belongs to the
    // caller.
    DIR *d = ::fdopendir(::dup(dfd));
    if (!d) return "the update directory " + prefix + " cannot be read";
    std::unique_ptr<DIR, int (*)(DIR *)> owner(d, ::closedir);
    ::rewinddir(d);  // the duplicate shares the position of an earlier walk
    // readdir returns null both at the end and on error and sets errno only on error, so errno is
    // cleared first.
    errno = 0;
    // The names are collected before any entry is examined, so errno at the check below reflects
    // readdir alone and not the calls made for each entry.
    std::vector<std::string> names;
    while (struct dirent *e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      // The exclusions hold only at the top: a nested file with one of these names must still be
      // listed.
      if (prefix.empty() && not_listed_at_top(name)) continue;
      names.emplace_back(name);
    }
    if (errno != 0) return "the update directory " + prefix + " cannot be read";
    for (const std::string &name : names) {
      std::string why = entry(dfd, name, prefix + name);
      if (!why.empty()) return why;
    }
    return {};
  }

 private:
  std::string entry(int dfd, const std::string &name, const std::string &path) {
    struct stat st;
    // With AT_SYMLINK_NOFOLLOW a link is examined as itself and then fails the regular-file test
    // instead of being followed.
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return path + " cannot be examined";
    }
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW keeps the open from following a link put in place of the directory after
      // fstatat.
      vexa::UniqueFd sub(
          ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub) return path + " cannot be opened";
      return dir(sub.get(), path + "/");
    }
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    // The listing is checked before the file is opened, so an unlisted file is refused without
    // being read.
    auto it = listed_.find(path);
    if (it == listed_.end()) return path + " is not listed in " UPDT_MANIFEST;
    vexa::UniqueFd fd(
        ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat fst;
    if (!fd || ::fstat(fd.get(), &fst) != 0 || !S_ISREG(fst.st_mode)) {
      return path + " cannot be opened as a regular file";
    }
    std::array<unsigned char, 32> sha;
    if (!sha256_fd(fd.get(), sha)) return path + " cannot be read";
    if (sha != it->second.sha) return path + " does not match its SHA-256 in " UPDT_MANIFEST;
    it->second.seen = true;
    return {};
  }

  std::map<std::string, Listed> &listed_;
};

}  // namespace

bool sha256_fd(int fd, std::array<unsigned char, 32> &out) {
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  // One kChunk buffer per call, freed on return.
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[kChunk]);
  if (!buf) return false;
  for (;;) {
    // Hashing starts at the descriptor's current position and runs to end of file.
    ssize_t n = ::read(fd, buf.get(), kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    crypto_hash_sha256_update(&st, buf.get(), static_cast<unsigned long long>(n));
  }
  crypto_hash_sha256_final(&st, out.data());
  return true;
}

std::string check_manifest(int dirfd, std::string_view manifest) {
  if (sodium_init() < 0) return "the hash library cannot be initialised";
  std::map<std::string, Listed> listed;
  std::string why = parse_manifest(manifest, listed);
  if (!why.empty()) return why;
  // The walk marks each matching file as seen; only afterwards can the unseen ones be told.
  why = Walk(listed).dir(dirfd, "");
  if (!why.empty()) return why;
  // The map is sorted, so of several missing files the first in byte order is reported.
  for (const auto &[name, entry] : listed) {
    if (!entry.seen) return name + " is listed in " UPDT_MANIFEST " but missing";
  }
  return {};
}

bool read_small_file(int dirfd, const char *name, size_t max, std::string &out, std::string &why,
                     bool *missing) {
  if (missing) *missing = false;
  // O_NOFOLLOW makes a link fail with an error other than ENOENT, so it is reported as unopenable,
  // not as missing.
  vexa::UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    int err = errno;
    if (err == ENOENT && missing) *missing = true;
    why = std::string(name) + (err == ENOENT ? " is missing" : " cannot be opened: " + std::string(std::strerror(err)));
    return false;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = std::string(name) + " is not a regular file";
    return false;
  }
  // The size from fstat is checked before anything is allocated, so `max` bounds the memory used.
  if (static_cast<uint64_t>(st.st_size) > max) {
    why = std::string(name) + " is larger than " + std::to_string(max) + " bytes";
    return false;
  }
  out.assign(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // On end of file the loop stops; a file that shrank after fstat leaves `got` short and is
    // refused, while one that grew is read only up to its earlier size.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != out.size()) {
    why = std::string(name) + " cannot be read";
    return false;
  }
  return true;
}

}  // namespace updt
