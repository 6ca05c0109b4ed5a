// Telling the power controller a command: VEXAPowerControllerCommand.
#include <vexasched/autopower.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <syslog.h>

#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "scheduler/internal/bios_device.h"

namespace {

inline constexpr const char *kUart = "/dev/ttyS1";

// Whether the controller sits on the serial line; decided once per process.
bool serial_line_in_use() {
  static const bool in_use = [] {
    char value[16] = {};
    return VLIBCFileGetKeyValue("/etc.defaults/vexainfo.conf", "supportuart2", value,
                                sizeof value, 0) > 0 &&
           std::strcmp(value, "yes") == 0;
  }();
  return in_use;
}

// 9600 baud both ways, 8N1, no hardware flow control, receiver on, modem
// lines ignored, no local modes; input and output modes kept.
int send_on_serial_line(char byte) {
  vexa::UniqueFd fd(::open(kUart, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    int e = errno;
    syslog(LOG_ERR, "open uart2 error, error=(%d)%s", e, std::strerror(e));
    return -1;
  }
  struct termios tio {};
  if (::tcgetattr(fd.get(), &tio) != 0) tio = termios{};
  ::cfsetispeed(&tio, B9600);
  ::cfsetospeed(&tio, B9600);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_lflag = 0;
  (void)::tcsetattr(fd.get(), TCSANOW, &tio);
  if (::write(fd.get(), &byte, 1) != 1) {
    int e = errno;
    syslog(LOG_ERR, "write to uart2 error, error=(%d)%s", e, std::strerror(e));
    return -1;
  }
  return 0;
}

}  // namespace

extern "C" int VEXAPowerControllerCommand(int command) try {
  if (serial_line_in_use()) {
    VEXA_CHECK_LOG(command == VEXA_POWER_CMD_AUTO_ON_ENABLE ||
                       command == VEXA_POWER_CMD_AUTO_ON_DISABLE,
                   command, -1);
    return send_on_serial_line(command == VEXA_POWER_CMD_AUTO_ON_ENABLE ? 's' : 'r');
  }
  VEXA_POWER_CONTROLLER_CMD cmd{};
  cmd.command = command;
  vexa::sched::bios::Device dev;
  if (!dev.open()) return -1;
  return dev.request(VEXA_BIOS_CONTROLLER_COMMAND, &cmd);
} VEXA_ENTRY_CATCH(-1)
