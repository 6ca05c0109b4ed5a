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
#include <string>

#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/shell_quote.h"
#include "updater/internal/updt_util.h"
#include "updater/execute.h"
#include "updater/globals.h"
#include "updater/report.h"
#include "updater/staging.h"

namespace {

constexpr int64_t kKBReserve = 10240;  // kept free on the volume beside the staged files
constexpr int kPollMs = 1000;
constexpr const char *kXz = "/usr/bin/xz";

std::string in_update_dir(const char *name) { return std::string(gszUpdateDir) + "/" + name; }
std::string on_volume(const char *name) { return std::string(gszVolume) + "/" + name; }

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
  const std::string cmd =
      std::string(kXz) + " -cd " + vexa::shell_quote(src) + " > " + vexa::shell_quote(dst);
  off_t lastSize = 0;

  const pid_t parent = ::getpid();
  pid_t pid = VLIBCProcFork();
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
    // "xz -cd <src> > <dst>", with xz as this very process (no shell in
    // between that the tie would not reach).
    int fd = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(1);
    ::execl(kXz, kXz, "-cd", src.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }

#ifdef SYS_pidfd_open
  vexa::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  vexa::UniqueFd pidfd;
#endif
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r != 0) {
      if (r < 0) return false;
      break;
    }
    struct stat st;
    if (::stat(dst.c_str(), &st) == 0) lastSize = st.st_size;
    int64_t estimate = 0;
    if (pNew->extractSize > 0) estimate = (static_cast<int64_t>(lastSize) / 1024 * 100) / pNew->extractSize;
    (void)UPDTProgressWrite('C', static_cast<int>(static_cast<double>(estimate) * 0.7));
    wait_period(pidfd.get());
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    VEXA_LOG("UPDTExecute(%s) fail.", cmd.c_str());
    return false;
  }

  if (updt::exists(UPDT_GROUP_INSTALL_MARKER)) {
    VEXA_LOG("Get tools for group install");
    std::string tar = "/bin/tar -xf " + vexa::shell_quote(dst) + " -C " +
                      vexa::shell_quote(gszVolume) + " sbin/lvm usr/vexa/bin/spacetool";
    if (UPDTExecute(tar.c_str()) != 0) {
      VEXA_LOG("UPDTExecute(%s) fail.", tar.c_str());
      return false;
    }
    tar = "/bin/tar -xf " + vexa::shell_quote(dst) + " -C " + vexa::shell_quote(gszVolume) +
          " lib/modules/dm-mod.ko";
    (void)UPDTExecute(tar.c_str());
  }
  return true;
}

bool move_archive() {
  VEXA_LOG("Move hda1.tgz to VexaUpgrade.tar.gz");
  std::string cmd = "/bin/mv -f " + vexa::shell_quote(in_update_dir("hda1.tgz")) + " " +
                    vexa::shell_quote(on_volume("VexaUpgrade.tar.gz"));
  if (UPDTExecute(cmd.c_str()) != 0) {
    VEXA_LOG("UPDTExecute(%s) fail.", cmd.c_str());
    return false;
  }
  return true;
}

// Packages and index database: a failed move is logged only.
void move_extras() {
  (void)UPDTProgressWrite('C', 70);
  if (updt::exists(in_update_dir("packages").c_str())) {
    std::string cmd = "/bin/mv -f " + vexa::shell_quote(in_update_dir("packages")) + " " +
                      vexa::shell_quote(on_volume("VexaUpgradePackages"));
    if (UPDTExecute(cmd.c_str()) != 0) {
      VEXA_LOG("mv packages to %s/VexaUpgradePackages fail.", gszVolume);
    }
  }
  if (updt::exists(in_update_dir("indexdb.tgz").c_str())) {
    std::string cmd = "/bin/mv -f " + vexa::shell_quote(in_update_dir("indexdb.tgz")) + " " +
                      vexa::shell_quote(on_volume("VexaUpgradeIndexdb.tgz"));
    if (UPDTExecute(cmd.c_str()) != 0) {
      VEXA_LOG("mv indexdb.tgz to %s/VexaUpgradeIndexdb.tgz fail.", gszVolume);
    }
  }
}

// After a failure the volume keeps neither archive nor packages.
void clean_up() {
  for (const char *name : {"VexaUpgrade.tar", "VexaUpgrade.tar.gz"}) {
    std::string path = on_volume(name);
    if (updt::exists(path.c_str()) && ::unlink(path.c_str()) != 0) {
      VEXA_LOG("unlink %s fail [%m]", path.c_str());
    }
  }
  std::string packages = on_volume("VexaUpgradePackages");
  if (updt::exists(packages.c_str()) &&
      VLIBCExec("/bin/rm", "-rf", packages.c_str(), nullptr, nullptr) != 0) {
    VEXA_LOG("remove %s fail [%m]", packages.c_str());
  }
  VEXA_LOG("Fail to move/extract hda1 and packages!!");
}

}  // namespace

extern "C" int UPDTStageSystemArchive(const UPDT_VERSION *pNew, int blDecompress) {
  if (!pNew) return -1;
  if (updt::exists(in_update_dir("hda1.tgz").c_str())) {
    bool staged = (blDecompress || room_to_decompress(pNew)) ? decompress(pNew) : move_archive();
    if (!staged) {
      clean_up();
      return -1;
    }
  }
  move_extras();
  return 0;
}
