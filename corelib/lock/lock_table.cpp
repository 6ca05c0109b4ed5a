// The lock files of the appliance, their request bits and their order.
#include "corelib/internal/lock_table.h"

#include <array>

namespace vexa::lock {

namespace {

// Each entry pairs a lock file with one distinct request bit. try_once walks the array in this
// order, so locks of one request are taken in table order, not bit order: for example, 0x30 takes
// lock_pw before lock_gr. The last bit needs the unsigned literal to fit the 32-bit request.
std::array<Entry, 28> g_table = {{
    {"/tmp/lock/lock_vexainfo", 0x800},
    {"/tmp/lock/lock_pw", 0x10},
    {"/tmp/lock/lock_gr", 0x20},
    {"/tmp/lock/lock_rc", 0x80},
    {"/tmp/lock/lock_host", 0x100},
    {"/tmp/lock/lock_smb", 0x40},
    {"/tmp/lock/lock_exports", 0x200},
    {"/tmp/lock/lock_nw", 0x400},
    {"/tmp/lock/lock_apple", 0x1000},
    {"/tmp/lock/lock_snmp", 0x2000},
    {"/tmp/lock/lock_win", 0x4000},
    {"/tmp/lock/lock_tapebkp", 0x8000},
    {"/tmp/lock/lock_connect", 0x10000},
    {"/tmp/lock/lock_usbidmap", 0x20000},
    {"/tmp/lock/lock_duseruid", 0x40000},
    {"/tmp/lock/lock_dusergid", 0x80000},
    {"/tmp/lock/lock_fstab", 0x100000},
    {"/tmp/lock/lock_hotswap", 0x200000},
    {"/tmp/lock/lock_space", 0x400000},
    {"/tmp/lock/lock_ttys1", 0x800000},
    {"/tmp/lock/lock_srvmgr", 0x1000000},
    {"/tmp/lock/lock_vexamount", 0x2000000},
    {"/tmp/lock/lock_lunbkptask", 0x4000000},
    {"/tmp/lock/lock_lunbkp_env", 0x8000000},
    {"/tmp/lock/lock_pkg", 0x10000000},
    {"/tmp/lock/lock_ftp_currlog", 0x20000000},
    {"/tmp/lock/lock_sshd_refernce", 0x40000000},
    {"/tmp/lock/lock_sftp_currlog", 0x80000000u},
}};

}  // namespace

// A view of the static array: every caller sees and changes the same fd, refs and op fields, under
// table_mutex except in a freshly forked child.
std::span<Entry> table() { return g_table; }

std::mutex &table_mutex() {
  // Function-local static, built once on first use and shared by every caller.
  static std::mutex mu;
  return mu;
}

}  // namespace vexa::lock
