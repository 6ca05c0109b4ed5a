/*
 * The boot lock: on appliances that boot from a separate boot device, its
 * second partition holds the kernel and ramdisk images. Writers of that
 * partition take a system-wide System V semaphore, raise the kernel's install
 * reference count and mount the partition at VEXA_BOOT_MOUNT_POINT; they
 * unmount it and give both back afterwards.
 *
 * Failures are logged at error priority; the library error state is not
 * touched.
 */
#ifndef BOOTMEDIA_BOOT_LOCK_H
#define BOOTMEDIA_BOOT_LOCK_H

#include <vlibc/export.h>

/* One semaphore, permissions 0666, initial value 1 (1 free, 0 held); every
 * operation uses SEM_UNDO, so the kernel gives it back when the holder dies. */
#define VEXA_BOOT_SEM_KEY 0x09335808
#define VEXA_BOOT_DEVICE "/dev/vexaboot2"
#define VEXA_BOOT_MOUNT_POINT "/tmp/bootmnt"
/* Writing "1" raises and "0" lowers the kernel's install reference count. */
#define VEXA_INSTALL_FLAG_FILE "/proc/sys/kernel/vexa_install_flag"
/* A nonzero decimal number: the appliance boots from the boot device. */
#define VEXA_DYN_MODULE_FILE "/proc/sys/kernel/vexa_dyn_module"

VLIBC_BEGIN_DECLS

/* Creates the semaphore set (value 1) or opens the existing one without
 * touching its value; stores its identifier. 1 on success, 0 on failure. */
int VEXABootSemGet(int *pSemId);
/* Posts the semaphore (+1, SEM_UNDO). 1 when posted, 0 otherwise. */
int VEXABootSemSignal(void);
/* Lowers the install count (USB-boot appliances only), then posts the
 * semaphore. 1, or 0 when the count could not be lowered. */
int VEXABootRelease(void);
/*
 * Mode 1: waits for the semaphore, raises the install count and mounts
 * szDev (NULL: VEXA_BOOT_DEVICE) at VEXA_BOOT_MOUNT_POINT as ext2, else
 * vfat; 0, or -1 after giving the lock back. Other modes: unmounts, gives
 * the lock back, 0. The lock itself is best effort (see the log).
 */
int VEXABootMount(const char *szDev, int mode);
/* VEXABootMount(VEXA_BOOT_DEVICE, 1). */
int VEXABootPartUnlock(void);
/* VEXABootMount(VEXA_BOOT_DEVICE, 0); always 0. */
int VEXABootPartLock(void);
/* True (1) when VEXA_DYN_MODULE_FILE holds a nonzero number. */
int VEXAIsUsbBoot(void);

VLIBC_END_DECLS

#endif
