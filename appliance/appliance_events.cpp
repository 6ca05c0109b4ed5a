// The stand-ins' record of what they were asked to do: one line per request,
// appended to a file of the appliance root that tests read.
#include "appliance/internal/events.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <appliance/netmgmt.h>

#include "corelib/internal/fd.h"

namespace vexa::appliance {

bool note_event(const char *line) {
  UniqueFd fd(::open(SZF_APPLIANCE_EVENTS, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                     0644));
  if (!fd) return false;
  const std::string text = std::string(line) + "\n";
  return write_all(fd.get(), text.data(), text.size()) && fd.close();
}

}  // namespace vexa::appliance
