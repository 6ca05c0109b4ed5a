/*
 * The flash simulator behind the kernel seam (device_io.h).
 *
 * A regular file at a device path ("/dev/mtd1") stands for an MTD partition
 * of NOR flash; the file's bytes are the partition's content:
 *
 *   MEMGETINFO   type MTD_NORFLASH, size = file size, erasesize 0x10000,
 *                writesize 1, oobsize 0
 *   MEMERASE     the range (erase-block aligned, inside the file, else
 *                EINVAL) becomes 0xFF
 *   write        new byte = old byte AND written byte, so writing over data
 *                that was not erased is caught by the read-back; a write
 *                that starts at the end fails with ENOSPC, one that crosses
 *                the end is cut short there
 *   MEMLOCK      locks the partition: the file loses its write permission
 *                bits; a locked partition refuses erase and write (EROFS)
 *   MEMUNLOCK    unlocks: the owner's write bit is set again
 *   VEXA_MTD_REQ_PART_SIZE  truncates or extends the file to the new size,
 *                new bytes 0xFF (the start address is not modelled)
 *   VEXA_MTD_REQ_FIS_ENTRY  rewrites, in the FIS directory file it is sent
 *                to, flash_base, size and data_length of the entry with that
 *                name (compared without regard to case, name kept); no such
 *                entry: ENOENT
 *
 * To stay close to the speed of plain file copies, the simulator remembers,
 * within one process, the tail of a partition that it erased itself and has
 * not written since, and programs those cells without reading them first.
 * This knowledge is checked against the file (size, modification and change
 * times) each time the device is opened; changes made by another process
 * while the device is open in this one are not noticed. Likewise a write
 * takes the partition's size and lock state from when the device was opened
 * or this process last sent a request to a simulated device, not from a
 * fresh look at the file.
 *
 * Fault injection, for tests only (it acts on simulated devices only, never
 * on a character device): the environment variable VEXA_FLASHSIM_FAULTS
 * holds comma-separated rules
 *
 *   <op>[@<device path>]:<n>     the n-th matching operation (from 1) fails
 *   <op>[@<device path>]:<n>+    the n-th and every later one fails
 *
 * with <op> one of read, write, erase, getinfo, lock, unlock, resize, fis,
 * ioctl (any request) or corrupt (the write is done, but its first byte is
 * stored with the lowest bit inverted). A failing operation changes nothing
 * and fails with EIO. Operations are counted per rule, in the process that
 * performs them, from the moment the variable last changed its value. A
 * malformed rule aborts the process (SIGABRT, the rule named on standard
 * error) at its first simulated operation, before that operation is done.
 * Example: "erase@/dev/mtd1:1+,corrupt@/dev/mtd2:1,fis:2".
 *
 * Kill points, for tests of interrupted updates, in the same variable:
 *
 *   kill-<op>[@<device path>]:<n>   the process kills itself (SIGKILL)
 *                                   before the n-th matching operation
 *   tear-<op>[@<device path>]:<n>   it does part of the n-th matching
 *                                   operation, then kills itself: a write
 *                                   programs the first half of its data, an
 *                                   erase clears the first half of its range,
 *                                   a FIS-entry request writes name and base
 *                                   but not size and length, a copy writes
 *                                   half the file; other requests die before
 *
 * with <op> one of write, erase, lock, unlock, resize, fis, copy (an image
 * copy onto the boot partition, VEXAFileCopy in device_io.h, "@" naming the
 * target file), or flash (any of these). "+" works as above. Kill points
 * count only operations that change a device, separately from the failure
 * rules. To learn how many there are, VEXA_FLASHSIM_COUNT names a file to
 * which every such operation appends one line "<op> <device path>" before
 * it is carried out (also when no rule is set).
 * Example: "tear-flash:17" cuts the power in the 17th changing operation.
 *
 * Device time, for benchmarks: the simulator is as fast as a file copy, real
 * NOR is not. VEXA_FLASHSIM_TIMING names a timing profile,
 *
 *   nor-parallel     old parallel NOR: 1 s (1,000,000 us) to erase a 64 KiB
 *                    block, 10 us to program a 16-bit word (5,000 ns a byte)
 *   erase_us_per_block=<n>,program_ns_per_byte=<n>
 *                    explicit figures (a key left out counts 0)
 *
 * (anything else aborts the process at its first charged operation, the
 * profile named on standard error). With a profile set, every erase and
 * write that succeeds on a simulated device is charged: an erase its blocks
 * times the per-block time, a write each byte it programs (cut short at the
 * end of the partition: the bytes written) times the per-byte time. A torn
 * erase charges half its range's time and no block, a torn write the half
 * it programs; failed operations, lock, unlock, resize, FIS-entry requests
 * and image copies charge nothing. Nothing waits: the time is only counted.
 * VEXA_FLASHSIM_DEVICE_TIME names a file in which the charges of every
 * process of a run are added up: it is created when missing, and at each
 * charge reopened, locked (flock, exclusive), read and rewritten whole as
 *
 *   erase_blocks <n>       blocks erased
 *   erase_us <n>           their erase time, microseconds
 *   program_bytes <n>      bytes programmed
 *   program_us <n>         their programming time, whole microseconds
 *   program_ns_rest <n>    the nanoseconds beyond program_us (0..999)
 *
 * one "<key> <decimal>\n" line each, in this order; missing keys read as 0.
 * Either variable unset or empty: no time is charged, nothing is written.
 */
#ifndef PLATFORM_FLASH_SIM_H
#define PLATFORM_FLASH_SIM_H

/* Name of the fault-injection variable. */
#define VEXA_FLASHSIM_FAULTS_ENV "VEXA_FLASHSIM_FAULTS"
/* Name of the operation-count variable. */
#define VEXA_FLASHSIM_COUNT_ENV "VEXA_FLASHSIM_COUNT"
/* Name of the timing-profile variable. */
#define VEXA_FLASHSIM_TIMING_ENV "VEXA_FLASHSIM_TIMING"
/* Name of the device-time file variable. */
#define VEXA_FLASHSIM_DEVICE_TIME_ENV "VEXA_FLASHSIM_DEVICE_TIME"

#endif
