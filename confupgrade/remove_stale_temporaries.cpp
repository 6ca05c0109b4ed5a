// Temporary files of an interrupted migration run.
//
// Every file the migrations change is rewritten through a temporary file
// "<target>.XXXXXX" beside it (mkstemp), renamed over the target at the end.
// A run killed in between leaves that file behind; the next start-up run
// removes it before any migration runs, when no other writer of these
// settings runs yet. Only what is certainly such a file goes: in one of the
// folders the migrations write in, a regular file (never a link) owned by
// this user, named "<name>.XXXXXX" (six letters or digits) where <name> is
// an existing regular file of the same folder or one of the files the
// migrations create. In the shared /tmp only the task store's working copy
// counts.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "confupgrade/migration_journal.h"
#include "corelib/internal/diag.h"

namespace vexa::confupgrade {

namespace {

struct Folder {
  const char *path;
  bool beside_any_file;  // false: only beside the files of kCreated
};

constexpr Folder kFolders[] = {
    {"/etc", true},
    {"/etc/sysconfig", true},
    {"/etc/sysconfig/network-scripts", true},
    {"/etc/dhcpd", true},
    {"/etc/hostapd", true},
    {"/usr/vexa/etc", true},
    {"/usr/vexa/etc/private", true},
    {"/usr/vexa/etc/lunbkp", true},
    {"/usr/vexa/etc/sites-available", true},
    {"/usr/vexa/etc/sites-enabled", true},
    {"/usr/vexa/etc/services.d", true},
    {"/usr/vexa/etc.defaults", true},
    {"/tmp", false},
};

// Files the migrations create (their temporary file exists before they do).
constexpr std::string_view kCreated[] = {
    kJournalPath,
    "/usr/vexa/etc/scheduled_tasks",
    "/tmp/scheduled_tasks",
    "/etc/resolv.conf",
    "/etc/resolv.conf.static",
    "/etc/dhcpd/dhcpd-gbr-gbr.conf",
    "/etc/dhcpd/dhcpd-gbr-gbr.info",
    "/etc/sysconfig/network-scripts/ifcfg-gbr",
    "/usr/vexa/etc/services.d/vexa_tftpsys.sc",
};

bool is_created(std::string_view folder, std::string_view name) {
  for (std::string_view c : kCreated) {
    if (c.size() == folder.size() + 1 + name.size() && c.starts_with(folder) && c[folder.size()] == '/' &&
        c.ends_with(name)) {
      return true;
    }
  }
  return false;
}

bool is_temp_suffix(std::string_view s) {
  if (s.size() != 7 || s[0] != '.') return false;
  for (char c : s.substr(1)) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

void clean_folder(const Folder &f) {
  const char *folder = f.path;
  const int dfd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return;
  DIR *dir = ::fdopendir(dfd);
  if (!dir) {
    ::close(dfd);
    return;
  }
  const uid_t me = ::geteuid();
  while (const dirent *e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.size() <= 7 || !is_temp_suffix(name.substr(name.size() - 7))) continue;
    const std::string target(name.substr(0, name.size() - 7));
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    struct stat tst {};
    const bool beside_file = f.beside_any_file && ::fstatat(dfd, target.c_str(), &tst, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISREG(tst.st_mode);
    if (!beside_file && !is_created(folder, target)) continue;
    if (::unlinkat(dfd, e->d_name, 0) == 0) {
      VEXA_LOG("removed %s/%s left by an interrupted run", folder, e->d_name);
    }
  }
  ::closedir(dir);
}

}  // namespace

void remove_stale_temporaries() {
  for (const Folder &f : kFolders) clean_folder(f);
}

}  // namespace vexa::confupgrade
