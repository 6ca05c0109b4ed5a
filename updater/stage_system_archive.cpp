// Stage C: the new root-file-system archive, packages and index database on the data volume.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <span>
#include <string>

#include <vlibc/proc.h>

#include "corelib/internal/child.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/shared_dir.h"
#include "corelib/internal/shell_quote.h"
#include "updater/internal/archive_format.h"
#include "updater/internal/tar_members.h"
#include "updater/internal/updt_util.h"
#include "updater/execute.h"
#include "updater/globals.h"
#include "updater/report.h"
#include "updater/staging.h"

namespace {

constexpr int64_t kKBReserve = 10240;  // kept free on the volume beside the staged files
constexpr int kPollMs = 1000;

std::string in_update_dir(const char *name) { return std::string(gszUpdateDir) + "/" + name; }
std::string on_volume(const char *name) { return std::string(gszVolume) + "/" + name; }

// Something stands at the name (a dangling link too).
bool present(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A file of the update directory is staged only as itself: a link there
// would make root read or move whatever it points at.
bool own_kind(const std::string &path, mode_t kind) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind) return true;
  VEXA_LOG("%s is not a %s of the update, it is not staged", path.c_str(),
           kind == S_IFDIR ? "directory" : "regular file");
  return false;
}

// "mv -f SRC DST" onto the volume, DST made afresh: whatever stood at its
// name (a link to a directory elsewhere, a file, an old copy) is removed
// first, and -T never lets mv take DST for a directory to move into.
bool move_to_volume(const std::string &src, const std::string &dst, std::string &cmd) {
  cmd = "/bin/mv -fT " + vexa::shell_quote(src) + " " + vexa::shell_quote(dst);
  if (!vexa::remove_name(dst.c_str())) {
    VEXA_LOG("fail to remove %s [%m]", dst.c_str());
    return false;
  }
  return UPDTExecute(cmd.c_str()) == 0;
}

// The group-install marker counts only as a regular file of root's: any
// user can create a name in /tmp.
bool group_install() {
  struct stat st;
  return ::lstat(UPDT_GROUP_INSTALL_MARKER, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

// Unpacks the named members of the staged archive below the volume: only
// plain files and directories without set-id bits (read before tar runs),
// owned by root with the permissions the umask leaves, and never through a
// link that stands on the volume at a directory of their path or at their
// own name (removed first).
bool unpack_tools(const std::string &tar, std::span<const char *const> members) {
  if (!updt::members_safe(tar.c_str(), members)) return false;
  std::string cmd = "/bin/tar -xf " + vexa::shell_quote(tar) + " -C " +
                    vexa::shell_quote(gszVolume) + " --no-same-owner --no-same-permissions";
  for (const char *m : members) {
    std::string rel(m);
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
      std::string dir = on_volume(rel.substr(0, slash).c_str());
      struct stat st;
      if (::lstat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !vexa::remove_name(dir.c_str())) {
        return false;
      }
    }
    if (!vexa::remove_name(on_volume(m).c_str())) return false;
    cmd += ' ';
    cmd += vexa::shell_quote(m);
  }
  if (UPDTExecute(cmd.c_str()) != 0) {
    VEXA_LOG("UPDTExecute(%s) fail.", cmd.c_str());
    return false;
  }
  return true;
}

// Decompression only when the volume has room for everything unpacked.
bool room_to_decompress(const UPDT_VERSION *pNew) {
  int64_t sum = pNew->extractSize + pNew->packageExtractSize + pNew->indexdbExtractSize;
  if (sum <= 0) {
    VEXA_LOG("Bad parameters %lld", static_cast<long long>(sum));
    return false;
  }
  struct statfs sfs;
  if (::statfs(gszVolume, &sfs) != 0) {
    VEXA_LOG("Failed to statfs %s [%m]", gszVolume);
    return false;
  }
  uint64_t required = static_cast<uint64_t>(sum + kKBReserve);
  uint64_t avail = static_cast<uint64_t>(sfs.f_bavail) * static_cast<uint64_t>(sfs.f_bsize) / 1024;
  if (required > avail) {
    VEXA_LOG("Require %llu KB > free space %llu KB", static_cast<unsigned long long>(required),
             static_cast<unsigned long long>(avail));
    return false;
  }
  return true;
}

// Waits up to one poll period for the child to end. With a process file
// descriptor the wait ends as soon as the child does; without one (older
// kernels) it sleeps the whole period.
void wait_period(int pidfd) {
  if (pidfd >= 0) {
    struct pollfd p = {pidfd, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) >= 0) return;
  }
  ::sleep(1);
}

// Runs the decompression in a child and reports its progress until it ends.
bool decompress(const UPDT_VERSION *pNew) {
  VEXA_LOG("Decompress hda1.tgz to VexaUpgrade.tar");
  const std::string src = in_update_dir("hda1.tgz");
  const std::string dst = on_volume("VexaUpgrade.tar");
  // "/usr/bin/xz -cd", or "/usr/bin/zstd -dc" for a zstd archive.
  const updt::Decompressor &unpack = updt::archive_decompressor(src.c_str());
  const std::string cmd = std::string(unpack.program) + " " + unpack.option + " " +
                          vexa::shell_quote(src) + " > " + vexa::shell_quote(dst);
  off_t lastSize = 0;

  // The archive is read as itself: a regular file opened here, never a
  // link, FIFO or device (the descriptor checked, so nothing can be swapped
  // in between). The target is made afresh (whatever stood at its name
  // removed, never written through).
  vexa::UniqueFd in(vexa::open_regular(src.c_str()));
  if (!in) {
    VEXA_LOG("%s is not a file of the update, it is not decompressed [%m]", src.c_str());
    return false;
  }
  struct stat st;
  vexa::UniqueFd out(vexa::replace_fresh(dst.c_str(), 0644));
  if (!out) {
    VEXA_LOG("fail to create %s [%m]", dst.c_str());
    return false;
  }

  const pid_t parent = ::getpid();
  const pid_t pid = VLIBCProcFork();
  if (pid < 0) {
    VEXA_LOG_STATE("VLIBCProcFork fail");
    return false;
  }
  if (pid == 0) {
    // The decompression must not outlive a killed updater (it would go on
    // writing the staged archive): the child is killed when its parent dies.
    // A parent that died before the tie was made is seen by getppid().
    (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    // "xz -cd <src> > <dst>" (or "zstd -dc"), the decompressor as this very
    // process (no shell in between that the tie would not reach), reading
    // the archive opened above on its standard input.
    if (::dup2(in.get(), STDIN_FILENO) < 0 || ::dup2(out.get(), STDOUT_FILENO) < 0) ::_exit(1);
    ::execl(unpack.program, unpack.program, unpack.option, static_cast<char *>(nullptr));
    ::_exit(127);
  }

#ifdef SYS_pidfd_open
  vexa::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  vexa::UniqueFd pidfd;
#endif
  // Owned from here: a staging that gives up takes the decompressor with it.
  vexa::Child child(pid);
  int status = 0;
  for (;;) {
    const pid_t r = child.try_wait(&status);
    if (r != 0) {
      if (r < 0) return false;
      break;
    }
    if (::fstat(out.get(), &st) == 0) lastSize = st.st_size;
    int64_t estimate = 0;
    if (pNew->extractSize > 0) estimate = (static_cast<int64_t>(lastSize) / 1024 * 100) / pNew->extractSize;
    (void)UPDTProgressWrite('C', static_cast<int>(static_cast<double>(estimate) * 0.7));
    wait_period(pidfd.get());
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    VEXA_LOG("UPDTExecute(%s) fail.", cmd.c_str());
    return false;
  }

  if (group_install()) {
    VEXA_LOG("Get tools for group install");
    static constexpr const char *kTools[] = {"sbin/lvm", "usr/vexa/bin/spacetool"};
    static constexpr const char *kModule[] = {"lib/modules/dm-mod.ko"};
    if (!unpack_tools(dst, kTools)) return false;
    (void)unpack_tools(dst, kModule);
  }
  return true;
}

bool move_archive() {
  VEXA_LOG("Move hda1.tgz to VexaUpgrade.tar.gz");
  const std::string src = in_update_dir("hda1.tgz");
  std::string cmd;
  if (!own_kind(src, S_IFREG)) return false;
  if (!move_to_volume(src, on_volume("VexaUpgrade.tar.gz"), cmd)) {
    VEXA_LOG("UPDTExecute(%s) fail.", cmd.c_str());
    return false;
  }
  return true;
}

// Packages and index database: a failed move is logged only.
void move_extras() {
  (void)UPDTProgressWrite('C', 70);
  std::string cmd;
  const std::string packages = in_update_dir("packages");
  if (present(packages) && (!own_kind(packages, S_IFDIR) ||
                            !move_to_volume(packages, on_volume("VexaUpgradePackages"), cmd))) {
    VEXA_LOG("mv packages to %s/VexaUpgradePackages fail.", gszVolume);
  }
  const std::string indexdb = in_update_dir("indexdb.tgz");
  if (present(indexdb) && (!own_kind(indexdb, S_IFREG) ||
                           !move_to_volume(indexdb, on_volume("VexaUpgradeIndexdb.tgz"), cmd))) {
    VEXA_LOG("mv indexdb.tgz to %s/VexaUpgradeIndexdb.tgz fail.", gszVolume);
  }
}

// After a failure the volume keeps neither archive nor packages.
void clean_up() {
  for (const char *name : {"VexaUpgrade.tar", "VexaUpgrade.tar.gz"}) {
    std::string path = on_volume(name);
    if (present(path) && !vexa::remove_name(path.c_str())) {
      VEXA_LOG("unlink %s fail [%m]", path.c_str());
    }
  }
  std::string packages = on_volume("VexaUpgradePackages");
  if (present(packages) && !vexa::remove_name(packages.c_str())) {
    VEXA_LOG("remove %s fail [%m]", packages.c_str());
  }
  VEXA_LOG("Fail to move/extract hda1 and packages!!");
}

}  // namespace

extern "C" int UPDTStageSystemArchive(const UPDT_VERSION *pNew, int blDecompress) try {
  if (!pNew) return -1;
  if (present(in_update_dir("hda1.tgz"))) {
    // Out of memory while staging is a failed staging, cleaned up as any.
    const bool staged = VEXA_ENTRY(false, [&] {
      return (blDecompress || room_to_decompress(pNew)) ? decompress(pNew) : move_archive();
    });
    if (!staged) {
      clean_up();
      return -1;
    }
  }
  move_extras();
  return 0;
} VEXA_ENTRY_CATCH(-1)
