// Undo records of the rows that are not safe to run again from every state
// a kill leaves: which files they may change, saving and putting back.
#include "confupgrade/row_undo.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iterator>

#include <vlibc/error.h>

#include "confupgrade/credentials.h"
#include "confupgrade/schedules.h"
#include "confupgrade/service_files.h"
#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/rewrite.h"

namespace vexa::confupgrade {

namespace {

constexpr const char *kCrontab = "/etc/crontab";
constexpr const char *kTasks = "/tmp/scheduled_tasks";
constexpr const char *kTasksKept = "/usr/vexa/etc/scheduled_tasks";
constexpr const char *kBackupFiles[] = {"/etc/vexalocalbkp.conf", "/etc/vexanetbkp.conf",
                                        "/etc/vexanetbkps3.conf", "/usr/vexa/etc/lunbkp/lunbkptask.conf"};

// Files of one row: fixed paths, and for the web server's sites the
// alternate-port files of two folders.
struct RowFiles {
  int (*migrate)(void);
  std::vector<const char *> paths;
  bool site_files = false;
};

// Why each row is here:
//  - appends or moves lines, so a second run repeats them: alternate-port
//    sites (7), SNMP community (14), time daemon clean-up (20) and
//    restrictions (31), the power-off line (24: removed, then added again);
//  - several changes in a row, each a step the rerun cannot find again:
//    self-test tasks (21), guest network (22), backup schedules (27, 28),
//    the domain check (boot table 4: once the domain is left, the rerun
//    takes it as never joined and skips the settings).
const std::vector<RowFiles> &rows() {
  static const std::vector<RowFiles> table = {
      {UpdateApacheAltPortConf, {}, true},
      {UpdateSnmpdConf, {UPDT_SNMPD_CONF}},
      {UpdateNtpConf, {kCrontab, UPDT_NTP_CONF, UPDT_NTP_POOL}},
      {UpdateSmartTasksToScheduler, {UPDT_SMARTTASKS, kCrontab, kTasks, kTasksKept}},
      {UpdateGuestNetDhcp,
       {"/etc/dhcpd/dhcpd-gbr-gbr.conf", "/etc/dhcpd/dhcpd-gbr-gbr.info",
        "/etc/sysconfig/network-scripts/ifcfg-gbr", "/etc/sysconfig/network-scripts/ifcfg-gbr.saved"}},
      {UpdatePoweroffSchedule, {kCrontab}},
      {UpdateBackupCrontabSched,
       {kBackupFiles[0], kBackupFiles[1], kBackupFiles[2], kBackupFiles[3], kCrontab, kTasks, kTasksKept}},
      {UpdateAllBackupSchedSetting, {kCrontab, kTasks, kTasksKept}},
      {UpdateNtpRestrict, {UPDT_NTP_CONF}},
      {MigrateCheckDomainConf, {UPDT_SMB_CONF, "/etc/vexainfo.conf"}},
  };
  return table;
}

constexpr const char *kSiteFolders[] = {"/usr/vexa/etc/sites-available", "/usr/vexa/etc/sites-enabled"};

const RowFiles *files_of(int (*migrate)(void)) {
  for (const RowFiles &r : rows()) {
    if (r.migrate == migrate) return &r;
  }
  return nullptr;
}

// The regular files "*.alt_port*" of the site folders (what the row's find
// selects: links are not followed).
std::vector<std::string> site_files() {
  std::vector<std::string> out;
  for (const char *folder : kSiteFolders) {
    DIR *dir = ::opendir(folder);
    if (!dir) continue;
    while (const dirent *e = ::readdir(dir)) {
      if (::fnmatch("*.alt_port*", e->d_name, 0) != 0) continue;
      std::string path = std::string(folder) + "/" + e->d_name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && path.find('\n') == std::string::npos) {
        out.push_back(std::move(path));
      }
    }
    ::closedir(dir);
  }
  return out;
}

bool may_change(const RowFiles &r, std::string_view path) {
  for (const char *p : r.paths) {
    if (path == p) return true;
  }
  if (!r.site_files) return false;
  for (const char *folder : kSiteFolders) {
    const std::string_view f = folder;
    if (path.size() > f.size() + 1 && path.starts_with(f) && path[f.size()] == '/') {
      const std::string name(path.substr(f.size() + 1));
      if (name.find('/') == std::string::npos && ::fnmatch("*.alt_port*", name.c_str(), 0) == 0) return true;
    }
  }
  return false;
}

SavedFile save(std::string path) {
  SavedFile f;
  f.path = std::move(path);
  SourceFile src;
  if (src.open(f.path.c_str()) == SourceFile::Open::kOk && src.read_all(ERR_FILE_OPEN)) {
    f.present = true;
    f.mode = src.stat().st_mode & 07777;
    f.uid = src.stat().st_uid;
    f.gid = src.stat().st_gid;
    f.content.assign(src.text());
  }
  return f;
}

// The migration of a journal row id ("u21", "b4"), or null.
int (*migration_of(std::string_view row))(void) {
  if (row.size() < 2 || (row[0] != 'u' && row[0] != 'b')) return nullptr;
  unsigned index = 0;
  const auto [end, ec] = std::from_chars(row.data() + 1, row.data() + row.size(), index);
  if (ec != std::errc() || end != row.data() + row.size() || index == 0) return nullptr;
  const UPDT_MIGRATION *table = row[0] == 'u' ? gUpgradeMigrations : gBootMigrations;
  for (unsigned i = 1; table->pfnMigrate; ++i, ++table) {
    if (i == index) return table->pfnMigrate;
  }
  return nullptr;
}

bool take_line(std::string_view &text, std::string_view &line) {
  const size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return false;
  line = text.substr(0, nl);
  text.remove_prefix(nl + 1);
  return true;
}

template <class T>
bool take_number(std::string_view &s, T &out, int base) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  if (ec != std::errc() || end == s.data() || end == s.data() + s.size() || *end != ' ') return false;
  s.remove_prefix(static_cast<size_t>(end - s.data()) + 1);
  return true;
}

}  // namespace

bool needs_undo(int (*migrate)(void)) { return files_of(migrate) != nullptr; }

RowUndo take_undo(std::string_view row, int (*migrate)(void)) {
  RowUndo u;
  u.row = row;
  const RowFiles *r = files_of(migrate);
  if (!r) return u;
  for (const char *p : r->paths) u.files.push_back(save(p));
  if (r->site_files) {
    for (std::string &p : site_files()) u.files.push_back(save(std::move(p)));
  }
  return u;
}

// "file MODE UID GID LENGTH PATH" and the content with a line feed after it,
// or "absent PATH".
void append_undo(std::string &text, const RowUndo &undo) {
  text.append("undo ").append(undo.row).append("\n");
  for (const SavedFile &f : undo.files) {
    if (!f.present) {
      text.append("absent ").append(f.path).append("\n");
      continue;
    }
    char head[96];
    std::snprintf(head, sizeof head, "file %04o %u %u %zu ", static_cast<unsigned>(f.mode),
                  static_cast<unsigned>(f.uid), static_cast<unsigned>(f.gid), f.content.size());
    text.append(head).append(f.path).append("\n").append(f.content).append("\n");
  }
  text.append("end-undo\n");
}

bool parse_undo(std::string_view &text, RowUndo &undo) {
  std::string_view line;
  while (take_line(text, line)) {
    if (line == "end-undo") return true;
    SavedFile f;
    if (line.starts_with("absent ")) {
      f.path = line.substr(7);
    } else if (line.starts_with("file ")) {
      std::string_view s = line.substr(5);
      unsigned mode = 0, uid = 0, gid = 0;
      size_t length = 0;
      if (!take_number(s, mode, 8) || !take_number(s, uid, 10) || !take_number(s, gid, 10) ||
          !take_number(s, length, 10) || s.empty() || text.size() < length + 1 || text[length] != '\n') {
        return false;
      }
      f.present = true;
      f.mode = static_cast<mode_t>(mode & 07777);
      f.uid = static_cast<uid_t>(uid);
      f.gid = static_cast<gid_t>(gid);
      f.path = s;
      f.content = text.substr(0, length);
      text.remove_prefix(length + 1);
    } else {
      return false;
    }
    undo.files.push_back(std::move(f));
  }
  return false;  // torn
}

bool restore_undo(const RowUndo &undo) {
  int (*migrate)(void) = migration_of(undo.row);
  const RowFiles *r = migrate ? files_of(migrate) : nullptr;
  if (!r) return false;
  bool ok = true;
  for (const SavedFile &f : undo.files) {
    if (!may_change(*r, f.path)) {
      VEXA_LOG("undo of %s names %s, which the row does not change: left alone", undo.row.c_str(), f.path.c_str());
      continue;
    }
    if (!f.present) {
      if (::unlink(f.path.c_str()) != 0 && errno != ENOENT) {
        VEXA_LOG("failed to remove %s to undo %s (%m)", f.path.c_str(), undo.row.c_str());
        ok = false;
      }
      continue;
    }
    Rewrite rw;
    if (!rw.create(f.path.c_str(), f.uid, f.gid, f.mode) || !rw.write(f.content) || !rw.commit()) {
      VEXA_LOG("failed to put back %s to undo %s (%m)", f.path.c_str(), undo.row.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace vexa::confupgrade
