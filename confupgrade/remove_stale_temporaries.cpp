// Temporary files of an interrupted migration run.
//
// The files the migrations change are rewritten through a temporary file
// "<target>.XXXXXX" beside them (mkstemp), renamed over the target at the
// end. A run killed in between leaves that file behind. Only what is
// certainly such a file goes: the name of one of the listed targets followed
// by a dot and six letters or digits, a regular file (never a link) owned by
// this user. Names other programs use beside those files ("resolv.conf.static"
// beside "resolv.conf") are never taken: only the listed targets count, and
// the caller removes them only after a run of its own was interrupted, before
// any row runs (see config_upgrade.cpp), so no writer of its own is under way.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <string_view>

#include "confupgrade/migration_journal.h"
#include "corelib/internal/diag.h"

namespace vexa::confupgrade {

namespace {

// Every file a migration (or a library it calls) rewrites through the
// protocol. The journal is the run's own and listed apart.
constexpr std::string_view kTargets[] = {
    "/etc/vexainfo.conf",
    "/etc/crontab",
    "/etc/ntp.conf",
    "/etc/TZ",
    "/etc/localtime",
    "/etc/sysconfig/clock",
    "/etc/ddns.conf",
    "/etc/nsswitch.conf",
    "/etc/profile",
    "/etc/shadow",
    "/etc/resolv.conf.static",
    "/etc/vexalocalbkp.conf",
    "/etc/vexanetbkp.conf",
    "/etc/vexanetbkps3.conf",
    "/etc/dhcpd/dhcpd-gbr-gbr.conf",
    "/etc/dhcpd/dhcpd-gbr-gbr.info",
    "/etc/sysconfig/network-scripts/ifcfg-gbr",
    "/etc/sysconfig/network-scripts/ifcfg-eth0",
    "/tmp/scheduled_tasks",
    "/usr/vexa/etc/scheduled_tasks",
    "/usr/vexa/etc/smarttasks.info",
    "/usr/vexa/etc/lunbkp/lunbkptask.conf",
    "/usr/vexa/etc/private/smbpasswd",
    "/usr/vexa/etc/share.conf",
    "/usr/vexa/etc/smb.conf",
    "/usr/vexa/etc.defaults/smb.conf",
    "/usr/vexa/etc/snmpd.conf",
    "/usr/vexa/etc/vexasms.conf",
    "/usr/vexa/etc/services.d/vexa_tftpsys.sc",
};

bool is_temp_suffix(std::string_view s) {
  if (s.size() != 7 || s[0] != '.') return false;
  for (char c : s.substr(1)) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

std::string_view folder_of(std::string_view path) { return path.substr(0, path.rfind('/')); }

// Removes, in `folder`, the scratch files of every listed
// target of that folder: "<target>.??????".
void clean_folder(std::string_view folder, const std::string_view *targets, size_t count) {
  const std::string dir_path(folder);
  const int dfd = ::open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return;
  DIR *dir = ::fdopendir(dfd);
  if (!dir) {
    ::close(dfd);
    return;
  }
  const uid_t me = ::geteuid();
  while (const dirent *e = ::readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n.size() <= 7 || !is_temp_suffix(n.substr(n.size() - 7))) continue;
    const std::string_view base = n.substr(0, n.size() - 7);
    bool ours = false;
    for (size_t i = 0; i < count && !ours; ++i) {
      ours = folder_of(targets[i]) == folder && targets[i].substr(folder.size() + 1) == base;
    }
    if (!ours) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    if (::unlinkat(dfd, e->d_name, 0) == 0) {
      VEXA_LOG("removed %s/%s left by an interrupted run", dir_path.c_str(), e->d_name);
    }
  }
  ::closedir(dir);
}

void clean(const std::string_view *targets, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    bool seen = false;  // each folder once
    for (size_t j = 0; j < i && !seen; ++j) seen = folder_of(targets[j]) == folder_of(targets[i]);
    if (!seen) clean_folder(folder_of(targets[i]), targets, count);
  }
}

}  // namespace

bool is_rewrite_target(std::string_view path) {
  if (path == kJournalPath) return true;
  for (std::string_view t : kTargets) {
    if (path == t) return true;
  }
  return false;
}

void remove_journal_temporaries() {
  const std::string_view journal[] = {kJournalPath};
  clean(journal, 1);
}

void remove_stale_temporaries() { clean(kTargets, std::size(kTargets)); }

}  // namespace vexa::confupgrade
