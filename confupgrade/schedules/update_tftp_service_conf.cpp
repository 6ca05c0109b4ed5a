// The TFTP service (UDP port 69) in the system's service registry, so the
// firewall knows it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vexasettings/service.h>

#include "confupgrade/schedules.h"
#include "corelib/internal/diag.h"

// Returns -1 only when composing the port or section info, or writing the section, fails. A failed
// mkdir is logged, and the write is still attempted.
int UpdateTftpServiceConf(void) {
  struct stat st {};
  // The directory is created only when stat fails; the process umask further limits the 0777 mode.
  if (::stat(SZD_SERVICES_SYSTEM "/", &st) != 0 && ::mkdir(SZD_SERVICES_SYSTEM "/", 0777) != 0) {
    VEXA_LOG("failed to mkdir %s", SZD_SERVICES_SYSTEM "/");
  }
  VEXA_SERVICE_CONF_PORT port;
  std::memset(&port, 0, sizeof port);
  // One UDP range covering just port 69.
  port.kind = 1;
  port.protocols = VEXA_SERVICE_PROTO_UDP;
  port.portStart = 69;
  port.portEnd = 69;
  VEXA_SERVICE_CONF_PORT *ports = nullptr;
  // On success, ports must be released with VEXAServicePortInfoFree. The template refers to it
  // through dstPorts, so each exit path frees it only after the section.
  if (VEXAServiceComposePortInfo(&port, &ports) < 0) return -1;

  VEXA_SERVICE_CONF_SECTION tmpl;
  std::memset(&tmpl, 0, sizeof tmpl);
  std::snprintf(tmpl.name, sizeof tmpl.name, "%s", "TFTP");
  std::snprintf(tmpl.title, sizeof tmpl.title, "%s", "TFTP");
  std::snprintf(tmpl.desc, sizeof tmpl.desc, "%s", "TFTP");
  std::snprintf(tmpl.titleSection, sizeof tmpl.titleSection, "%s", "firewall");
  std::snprintf(tmpl.titleKey, sizeof tmpl.titleKey, "%s", "firewall_service_opt_tftp");
  std::snprintf(tmpl.descSection, sizeof tmpl.descSection, "%s", "firewall");
  std::snprintf(tmpl.descKey, sizeof tmpl.descKey, "%s", "firewall_service_desc_tftp");
  tmpl.portForward = 1;
  tmpl.dstPorts = ports;
  VEXA_SERVICE_CONF_SECTION *section = nullptr;
  if (VEXAServiceComposeSectionInfo(&tmpl, &section) < 0) {
    VEXAServicePortInfoFree(ports);
    return -1;
  }
  VEXA_SERVICE_CONF req;
  std::memset(&req, 0, sizeof req);
  req.serviceAction = VEXA_SERVICE_ACTION_WRITE;
  req.routerFlags = 1;
  req.sectionMode = VEXA_SERVICE_SECTION_WRITE;
  req.steps = VEXA_SERVICE_STEP_WRITE_FILE;
  std::snprintf(req.fileName, sizeof req.fileName, "%s", "vexa_tftpsys.sc");
  std::snprintf(req.sectionName, sizeof req.sectionName, "%s", "TFTP");
  req.dirSet = VEXA_SERVICE_DIR_SYSTEM;
  int result = 0;
  if (VEXAServiceConfSectionSet(&req, section) < 0) {
    VEXA_LOG("set section fail! (%s, %s)\n", req.fileName, std::strerror(errno));
    result = -1;
  }
  // Both infos are freed whether or not the write succeeded.
  VEXAServiceSectionInfoFree(section);
  VEXAServicePortInfoFree(ports);
  return result;
}
