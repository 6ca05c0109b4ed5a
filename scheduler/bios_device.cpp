// The seam to the hardware driver /dev/vexabios and its recording stand-in.
#include "scheduler/internal/bios_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <vexasched/autopower.h>

namespace vexa::sched::bios {
namespace {

struct StandinRules {
  int query = 0;
  int superio = 0;
  bool fails(unsigned long req) const {
    for (unsigned long f : fail)
      if (f == req) return true;
    return false;
  }
  unsigned long fail[8] = {};
};

// Parses comma-separated key=value rules such as "query=1,superio=5"; query and superio take any
// strtol base, fail is read as hex, rules without '=' or with unknown keys are skipped, and fail
// entries past eight are dropped.
StandinRules standin_rules() {
  StandinRules r;
  const char *env = std::getenv("VEXA_BIOS_STANDIN");
  std::string_view rest = env ? env : "";
  int nfail = 0;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string rule(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    auto eq = rule.find('=');
    if (eq == std::string::npos) continue;
    std::string key = rule.substr(0, eq);
    const char *val = rule.c_str() + eq + 1;
    if (key == "query") r.query = static_cast<int>(std::strtol(val, nullptr, 0));
    else if (key == "superio") r.superio = static_cast<int>(std::strtol(val, nullptr, 0));
    else if (key == "fail" && nfail < 8) r.fail[nfail++] = std::strtoul(val, nullptr, 16);
  }
  return r;
}

}  // namespace

bool Device::open() {
  fd_.reset(::open(kDevice, O_RDWR | O_CLOEXEC));
  if (!fd_) return false;
  struct stat st {};
  standin_ = ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode);
  return true;
}

int Device::request(unsigned long req, void *arg) {
  if (!standin_) return ::ioctl(fd_.get(), req, arg);

  // The stand-in: record the request and its argument bytes, then answer.
  std::string line;
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX ", req);
  line = buf;
  const auto *bytes = static_cast<const unsigned char *>(arg);
  std::size_t size = _IOC_SIZE(req);
  if (!arg) line += '-';
  for (std::size_t i = 0; arg && i < size; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    line += buf;
  }
  line += '\n';
  if (::lseek(fd_.get(), 0, SEEK_END) < 0 || !write_all(fd_.get(), line.data(), line.size()))
    return -1;
  // The rules are read again on every request, so a change to the variable takes effect on the
  // next call.
  StandinRules rules = standin_rules();
  if (rules.fails(req)) {
    errno = EIO;
    return -1;
  }
  // A recorded request that is not made to fail returns 0, except an EUP query, which returns the
  // query rule's value.
  if (req == VEXA_BIOS_EUP_QUERY) return rules.query;
  if (req == VEXA_BIOS_SUPERIO_READ && arg)
    static_cast<VEXA_SUPERIO_REG *>(arg)->value = static_cast<unsigned char>(rules.superio);
  return 0;
}

}  // namespace vexa::sched::bios
