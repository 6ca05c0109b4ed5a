/*
 * Power schedule: the weekly power-on and power-off timetable of
 * /etc/power_sched.conf, shown as tasks of the backend "vexaautopower".
 *
 * The file holds the section "[Power On schedule]" and then
 * "[Power Off schedule]", each followed by one decimal line per entry: the
 * packed entry, enabled (1 bit) << 24 | wday (7 bits) << 16 | hour (5 bits)
 * << 8 | minute (6 bits). Example: enabled, Monday to Friday at 07:30 is
 * 20842270. A list holds at most VEXA_POWER_SCHED_MAX entries.
 *
 * Power-off entries become /etc/crontab lines that run
 * /usr/vexa/bin/vexa_poweroff_feasible_check; power-on entries are
 * programmed, in UTC, into the power controller through the hardware
 * driver /dev/vexabios, after the deep power-saving mode (EuP) has been set
 * to suit them. The controller is told whether automatic power-on is on
 * through /dev/vexabios, or as one byte on the serial line /dev/ttyS1 when
 * "supportuart2" is "yes" in /etc.defaults/vexainfo.conf.
 *
 * Task id of an entry: 60000000 (power-on) or 80000000 (power-off)
 * + enabled x 10000000 + wday x 10000 + hour x 100 + minute.
 */
#ifndef VEXASCHED_AUTOPOWER_H
#define VEXASCHED_AUTOPOWER_H

#include <stdint.h>

#include <vexasched/export.h>
#include <vexasched/task.h>

#define VEXA_POWER_LIST_ON        0   /* "Power On schedule" */
#define VEXA_POWER_LIST_OFF       1   /* "Power Off schedule" */
#define VEXA_POWER_SCHED_MAX      100 /* entries of one list */

/* Requests of the hardware driver /dev/vexabios. */
#define VEXA_BIOS_POWER_ON_SCHEDULE  0xC1344B13u /* VEXA_POWER_ON_HW_SCHEDULE */
#define VEXA_BIOS_EUP_QUERY          0xC0044BDAu /* no argument */
#define VEXA_BIOS_SUPERIO_READ       0xC0034BD8u /* VEXA_SUPERIO_REG */
#define VEXA_BIOS_SUPERIO_WRITE      0xC0034BD9u /* VEXA_SUPERIO_REG */
#define VEXA_BIOS_CONTROLLER_COMMAND 0xC0884B01u /* VEXA_POWER_CONTROLLER_CMD */

/* Power-controller commands ("s" and "r" on the serial line). */
#define VEXA_POWER_CMD_AUTO_ON_ENABLE  0x5700
#define VEXA_POWER_CMD_AUTO_ON_DISABLE 0x5701

/* One entry of a list (4 bytes). */
typedef struct _tag_VEXA_POWER_SCHED {
  unsigned char enabled; /* 1 enabled, 0 disabled */
  unsigned char wday;    /* bit d for day d, 0 = Sunday; 127 = every day */
  unsigned char hour;    /* 0 to 23 */
  unsigned char minute;  /* 0 to 59 */
} VEXA_POWER_SCHED, *PVEXA_POWER_SCHED;

/* One slot of the power-on timetable, in UTC. */
typedef struct _tag_VEXA_POWER_ON_HW_SLOT {
  unsigned char minute;
  unsigned char hour;
  unsigned char wday;    /* bit d for day d, 0 = Sunday */
} VEXA_POWER_ON_HW_SLOT;

/* The power-on timetable passed to the driver (308 bytes). */
typedef struct _tag_VEXA_POWER_ON_HW_SCHEDULE {
  int32_t count;   /* slots used */
  int32_t enabled; /* 1 when count is above 0 */
  VEXA_POWER_ON_HW_SLOT slots[VEXA_POWER_SCHED_MAX]; /* unused slots zero */
} VEXA_POWER_ON_HW_SCHEDULE, *PVEXA_POWER_ON_HW_SCHEDULE;

/* A Super I/O register (3 bytes). */
typedef struct _tag_VEXA_SUPERIO_REG {
  unsigned char device;   /* logical device */
  unsigned char reg;      /* register */
  unsigned char value;
} VEXA_SUPERIO_REG, *PVEXA_SUPERIO_REG;

/* A power-controller command (136 bytes). */
typedef struct _tag_VEXA_POWER_CONTROLLER_CMD {
  int32_t command;        /* command code */
  int32_t textLength;     /* bytes of text used */
  char text[127];
  unsigned char serial;   /* 1 when the serial line is used */
} VEXA_POWER_CONTROLLER_CMD, *PVEXA_POWER_CONTROLLER_CMD;

VEXASCHED_BEGIN_DECLS

/*
 * Reads at most max entries of list (VEXA_POWER_LIST_ON or _OFF) into
 * pEntries. Returns the number read (0 without the file), or -1: a file
 * without the list's section, an unreadable file (ERR_FILE_OPEN).
 */
VEXASCHED_API int VEXAAutoPowerConfGet(int list, int max, PVEXA_POWER_SCHED pEntries);

/*
 * Replaces list with the count entries of pEntries, keeping the other list.
 * Returns the number of entries of both lists in the file written, or -1;
 * more than VEXA_POWER_SCHED_MAX entries are refused (ERR_BAD_PARAMETER).
 * The file is replaced whole or left as it was.
 */
VEXASCHED_API int VEXAAutoPowerConfSet(int list, int count, const VEXA_POWER_SCHED *pEntries);

/*
 * With pTask: stores the entry built from the task at the place of the entry
 * that `id` names in its list (appended when none); without: removes that
 * entry. Returns 1 when the file was rewritten, 0 when id is not a power id
 * or, without a task, names no entry, -1 on failure (also for a full list).
 */
VEXASCHED_API int VEXAAutoPowerScheduleModify(long id, const VEXA_SCHED_TASK *pTask);

/* Programs the power-on list (and EuP) into the controller. 0 or -1. */
VEXASCHED_API int VEXAAutoPowerOnSet(void);

/* Passes the timetable (converted to UTC when enabled) to /dev/vexabios. 0 or -1. */
VEXASCHED_API int VEXAAutoPowerOnHwSet(const VEXA_POWER_ON_HW_SCHEDULE *pSchedule);

/* Sets EuP to suit Wake-on-LAN and the power-on list. 0 or -1. */
VEXASCHED_API int VEXAEupStatusModify(void);

/* Switches EuP on (blOn 1) or off through the Super I/O register 4/0xFA. 0 or -1. */
VEXASCHED_API int VEXASuperioEupControl(int blOn);

/* 1 when Wake-on-LAN is on for the interface szIf (for example "eth0"), else 0. */
VEXASCHED_API int VEXANetWolIsEnabled(const char *szIf);

/* Number of LAN ports (1 when nothing says otherwise). */
VEXASCHED_API int VEXAInternalNetifNum(void);

/* Sends a power-controller command (VEXA_POWER_CMD_*). 0 or -1. */
VEXASCHED_API int VEXAPowerControllerCommand(int command);

VEXASCHED_END_DECLS

#endif
