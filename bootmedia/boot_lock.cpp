// The boot lock: semaphore, install reference count and boot-partition mount.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "bootmedia/boot_lock.h"
#include "corelib/internal/fd.h"

namespace {

// Semaphore operation on semaphore 0 with undo; true on success.
bool sem_step(int semid, short delta) {
  struct sembuf op{0, delta, SEM_UNDO};
  int rc;
  do {
    rc = ::semop(semid, &op, 1);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// The mount point lies in /tmp, which every user can write to. It must be a
// real directory of this user: a link planted at its name is removed, never
// followed (the mount would land wherever it points); a directory another
// user made, who could swap it for a link at any moment, is removed when
// empty. A directory made here cannot be replaced by others (sticky /tmp).
bool mount_point_ready() {
  struct stat st{};
  if (::lstat(VEXA_BOOT_MOUNT_POINT, &st) == 0 &&
      !(S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())) {
    int rc = S_ISDIR(st.st_mode) ? ::rmdir(VEXA_BOOT_MOUNT_POINT) : ::unlink(VEXA_BOOT_MOUNT_POINT);
    if (rc != 0) return false;
  }
  if (::mkdir(VEXA_BOOT_MOUNT_POINT, 0777) != 0 && errno != EEXIST) return false;
  return ::lstat(VEXA_BOOT_MOUNT_POINT, &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid();
}

// Writes one byte to the install flag; logs as the callers say.
enum class FlagResult { kOk, kOpen, kWrite };

FlagResult write_install_flag(char value) {
  vexa::UniqueFd fd(::open(VEXA_INSTALL_FLAG_FILE, O_RDWR | O_CLOEXEC));
  if (!fd) return FlagResult::kOpen;
  if (::write(fd.get(), &value, 1) != 1) return FlagResult::kWrite;
  return FlagResult::kOk;
}

}  // namespace

extern "C" int VEXABootSemGet(int *pSemId) {
  if (!pSemId) return 0;
  int semid = ::semget(VEXA_BOOT_SEM_KEY, 1, IPC_CREAT | IPC_EXCL | 0666);
  if (semid >= 0) {
    if (::semctl(semid, 0, SETVAL, 1) != 0) return 0;
  } else if (errno == EEXIST) {
    semid = ::semget(VEXA_BOOT_SEM_KEY, 1, 0666);
    if (semid < 0) return 0;
  } else {
    return 0;
  }
  *pSemId = semid;
  return 1;
}

extern "C" int VEXABootSemSignal(void) {
  int semid = -1;
  if (!VEXABootSemGet(&semid)) {
    syslog(LOG_ERR, "VEXABootSemGet fail\n");
    return 0;
  }
  if (!sem_step(semid, 1)) {
    syslog(LOG_ERR, "semop fail semid %d errno %d\n", semid, errno);
    return 0;
  }
  return 1;
}

extern "C" int VEXABootRelease(void) {
  int result = 1;
  if (VEXAIsUsbBoot()) {
    switch (write_install_flag('0')) {
      case FlagResult::kOpen:
        syslog(LOG_ERR, "%s(%d): failed to open %s", __FILE_NAME__, __LINE__,
               VEXA_INSTALL_FLAG_FILE);
        result = 0;
        break;
      case FlagResult::kWrite:
        syslog(LOG_ERR, "%s(%d): failed to dec refcnt on %s", __FILE_NAME__, __LINE__,
               VEXA_INSTALL_FLAG_FILE);
        result = 0;
        break;
      case FlagResult::kOk: break;
    }
  }
  if (!VEXABootSemSignal()) syslog(LOG_ERR, "Signal fail");
  return result;
}

extern "C" int VEXABootMount(const char *szDev, int mode) {
  char dev[4096];
  std::snprintf(dev, sizeof dev, "%s", szDev ? szDev : VEXA_BOOT_DEVICE);
  if (mode != 1) {
    (void)::umount2(VEXA_BOOT_MOUNT_POINT, UMOUNT_NOFOLLOW);
    (void)VEXABootRelease();
    return 0;
  }

  int semid = -1;
  if (!VEXABootSemGet(&semid)) {
    syslog(LOG_ERR, "VEXABootSemGet fail\n");
    syslog(LOG_ERR, "Wait fail");
  } else if (!sem_step(semid, -1)) {
    syslog(LOG_ERR, "semop fail semid %d errno %d\n", semid, errno);
    syslog(LOG_ERR, "Wait fail");
  } else if (VEXAIsUsbBoot()) {
    // Lock taken: tell the kernel an installation runs. When that fails the
    // semaphore is given back and the mount is still attempted.
    switch (write_install_flag('1')) {
      case FlagResult::kOpen:
        syslog(LOG_ERR, "%s(%d): failed to open %s", __FILE_NAME__, __LINE__,
               VEXA_INSTALL_FLAG_FILE);
        (void)VEXABootSemSignal();
        break;
      case FlagResult::kWrite:
        syslog(LOG_ERR, "%s(%d): failed to inc refcnt on %s", __FILE_NAME__, __LINE__,
               VEXA_INSTALL_FLAG_FILE);
        (void)VEXABootSemSignal();
        break;
      case FlagResult::kOk: break;
    }
  }

  if (!mount_point_ready()) {
    syslog(LOG_ERR, "%s(%d): failed to mkdir.", __FILE_NAME__, __LINE__);
    (void)VEXABootRelease();
    return -1;
  }
  if (::mount(dev, VEXA_BOOT_MOUNT_POINT, "ext2", MS_SILENT, nullptr) == 0) return 0;
  int err = errno;
  if (err != EBUSY) {
    if (::mount(dev, VEXA_BOOT_MOUNT_POINT, "vfat", MS_SILENT, nullptr) == 0) return 0;
    err = errno;
  }
  if (err != EBUSY) {
    syslog(LOG_ERR, "%s(%d): failed to mount boot device %s %s (errno:%d)", __FILE_NAME__,
           __LINE__, dev, VEXA_BOOT_MOUNT_POINT, err);
  }
  (void)VEXABootRelease();
  return -1;
}

extern "C" int VEXABootPartUnlock(void) { return VEXABootMount(VEXA_BOOT_DEVICE, 1); }

extern "C" int VEXABootPartLock(void) { return VEXABootMount(VEXA_BOOT_DEVICE, 0); }
