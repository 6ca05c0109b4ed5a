// Registering a service: conflict check, service file section, firewall
// check, router port forwarding and restart.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <appliance/service_mgmt.h>
#include <vexasettings/service.h>
#include <vlibc/file_util.h>
#include <vlibc/hash.h>
#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/file.h"
#include "corelib/internal/hash_owner.h"
#include "corelib/internal/shell_quote.h"
#include "corelib/internal/shell_run.h"
#include "corelib/internal/fixed_text.h"
#include "settings/internal/service_restart.h"

using vexa::field;

namespace {

// Entry format of the service files: a tab, the key, "=" and the value.
constexpr const char *kEntryFormat = "\t%s=%s\n";

bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Checks each request code against the ranges the header gives and requires the file and section
// names, the section's name, desc and title, and at least one destination port; srcPorts may be
// null.
bool request_ok(const VEXA_SERVICE_CONF *r, const VEXA_SERVICE_CONF_SECTION *s) {
  return r && s && in_range(r->serviceAction, 1, 2) && in_range(r->routerFlags, 1, 31) &&
         in_range(r->sectionMode, 1, 3) && in_range(r->steps, 1, 31) && in_range(r->dirSet, 1, 3) &&
         r->fileName[0] && r->sectionName[0] && s->name[0] && s->desc[0] && s->title[0] &&
         s->dstPorts;
}

// "ports/protocols" of a list, or false (logged).
bool port_text(const VEXA_SERVICE_CONF_PORT *list, std::string &ports, std::string &protocols) {
  // Each text is limited to 1023 characters; a longer list fails inside VEXAServiceConfPortsToStr
  // with ERR_ARRAY_TOO_SMALL.
  char p[1024], q[1024];
  if (VEXAServiceConfPortsToStr(list, p, sizeof p, q, sizeof q) != 0) {
    VEXA_LOG_STATE("Port to Str fail!");
    return false;
  }
  ports = p;
  protocols = q;
  return true;
}

// Built by appends (GCC 12 at -O3 takes "\"" + std::string + "\"" for an
// overlapping copy and warns, -Wrestrict).
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

// The service file this call works on; removed again when the call that
// created it fails.
class ServiceFile {
 public:
  // Removes the file only when this call created it and kept_ was never set, so an existing file
  // is never deleted.
  ~ServiceFile() {
    if (created_ && !kept_) (void)::unlink(path_.c_str());
  }
  std::string path_;
  // Set once write_section has created an empty file.
  bool created_ = false;
  // Set by VEXAServiceConfSectionSet once the firewall and router steps have passed, before the
  // restart.
  bool kept_ = false;
};

// Closes the router tool's pipe; a failed wait is logged.
void close_pipe(vexa::UniqueFile &pipe, const std::string &cmd) {
  if (pipe.close() == -1) VEXA_LOG_STATE("pclose fail (%s)", cmd.c_str());
}

// Reads section req->sectionName of the service file into a hash, overlays the new entries and,
// when sectionMode is 1, writes the hash back as section sec->name. When the path is not a regular
// file it first creates the directory and an empty file, marking that in `file` so a later failure
// removes it.
bool write_section(const VEXA_SERVICE_CONF *req, const VEXA_SERVICE_CONF_SECTION *sec,
                   const std::string &dst, const std::string &src, ServiceFile &file) {
  vexa::HashOwner hash(VLIBCSzHashAlloc(1024));
  if (!hash) {
    VEXA_LOG("Failed to alloc memory");
    return false;
  }
  // The system directory wins when both bits are set (dirSet 3).
  const char *dir = (req->dirSet & VEXA_SERVICE_DIR_SYSTEM) ? SZD_SERVICES_SYSTEM
                                                            : SZD_SERVICES_PACKAGE;
  file.path_ = std::string(dir) + "/" + std::string(field(req->fileName));
  const char *path = file.path_.c_str();
  if (!VLIBCFileIsRegular(path)) {
    const std::string cmd = "/bin/mkdir -p " + vexa::shell_quote(dir);
    if (!vexa::shell_run(cmd.c_str()).ok()) {
      VEXA_LOG("%s failed.(errno:%d/%m)", cmd.c_str(), errno);
      return false;
    }
    if (VLIBCFileTouch(path) != 0) {
      VEXA_LOG("Failed to touch %s", path);
      return false;
    }
    file.created_ = true;
  }
  const std::string sectionName(field(req->sectionName));
  // A positive result means the section exists and its other keys stay in the hash, so they are
  // carried into the written section; zero means it is absent.
  const int got = VLIBCFileGetSection(path, sectionName.c_str(), hash.address());
  if (got < 0) {
    VEXA_LOG("failed to get section(%s) from %s", sectionName.c_str(), path);
    return false;
  }
  const bool existed = got > 0;

  const std::string desc(field(sec->desc)), title(field(sec->title));
  const std::string descSection(field(sec->descSection)), descKey(field(sec->descKey));
  const std::string titleSection(field(sec->titleSection)), titleKey(field(sec->titleKey));
  struct Entry {
    const char *key;
    bool written;
    std::string value;
  };
  // Optional entries are skipped, not cleared, so an old value read above survives: a key entry
  // needs both its section and key, e.g. "common" and "ftp" give "\"common:ftp\"", and src.ports
  // needs a source list.
  const Entry entries[] = {
      {"port_forward", true, sec->portForward ? "\"yes\"" : "\"no\""},
      {"desc", true, quoted(desc)},
      {"desc_key", !descSection.empty() && !descKey.empty(),
       quoted(descSection + ":" + descKey)},
      {"title", true, quoted(title)},
      {"title_key", !titleSection.empty() && !titleKey.empty(),
       quoted(titleSection + ":" + titleKey)},
      {"dst.ports", true, quoted(dst)},
      {"src.ports", sec->srcPorts != nullptr, quoted(src)},
  };
  for (const Entry &e : entries) {
    if (!e.written) continue;
    if (VLIBCSzHashSetValue(hash.address(), e.key, e.value.c_str()) < 0) {
      VEXA_LOG("Failed ot set %s into Hash", e.key);
      return false;
    }
  }
  // Other sectionMode values build the hash but write nothing and still count as success.
  if (req->sectionMode != VEXA_SERVICE_SECTION_WRITE) return true;

  // Replace the section when it is there, else append it. The write is
  // checked: a service that is not in the file is not registered.
  const std::string name(field(sec->name));
  auto replace = [&] {
    return VLIBCFileSetSection(path, name.c_str(), nullptr, hash.get(), kEntryFormat);
  };
  auto append = [&] { return VLIBCFileAddSection(path, name.c_str(), hash.get(), kEntryFormat); };
  // The call that matches whether the section was read goes first; a result of 0 makes the other
  // call run, and only a positive result counts as written.
  int written = existed ? replace() : append();
  if (written == 0) written = existed ? append() : replace();
  if (written <= 0) {
    VEXA_LOG_STATE("failed to write section(%s) into %s", name.c_str(), path);
    return false;
  }
  return true;
}

// Asks the router tool to set forwarding for sectionName with the ports, the protocols and the
// yes/no from routerFlags bit 1, then reads its first output line; no output or the line "Exceed
// max router rule" is a failure.
bool forward_ports(const VEXA_SERVICE_CONF *req, const std::string &ports,
                   const std::string &protocols) {
  // The tool takes ranges with '-', e.g. "20,21:23" becomes "20,21-23".
  std::string routerPorts = ports;
  for (char &c : routerPorts) {
    if (c == ':') c = '-';
  }
  const std::string cmd = std::string(SZF_VEXAROUTERTOOL) + " --set " +
                          vexa::shell_quote(field(req->sectionName)) + " " +
                          vexa::shell_quote(routerPorts) + " " + vexa::shell_quote(protocols) +
                          " " + ((req->routerFlags & VEXA_SERVICE_ROUTER_FORWARD) ? "yes" : "no");
  // Mode "re" opens the pipe close-on-exec, a glibc extension.
  vexa::UniqueFile pipe = vexa::UniqueFile::pipe(::popen(cmd.c_str(), "re"));
  if (!pipe) {
    VEXA_LOG_STATE("popen failed (%s)", cmd.c_str());
    return false;
  }
  char line[1024];
  if (!std::fgets(line, sizeof line, pipe.get())) {
    VEXA_LOG_STATE("get line failed: %m");
    close_pipe(pipe, cmd);
    return false;
  }
  close_pipe(pipe, cmd);
  // Strips the newline so the comparison sees the bare line.
  line[std::strcspn(line, "\n")] = '\0';
  if (std::strcmp(line, "Exceed max router rule") == 0) {
    VEXA_LOG_STATE("Exceed max router rules!");
    return false;
  }
  return true;
}

}  // namespace

// Steps run in a fixed order: port texts, conflict check, file section, firewall check, router
// forwarding, restart. A failing step returns -1 at once, and ServiceFile's destructor then
// removes a file this call created.
extern "C" int VEXAServiceConfSectionSet(const VEXA_SERVICE_CONF *pRequest,
                                         const VEXA_SERVICE_CONF_SECTION *pSection) try {
  VEXA_CHECK(request_ok(pRequest, pSection), -1);
  const VEXA_SERVICE_CONF &req = *pRequest;

  std::string dstPorts, dstProtocols, srcPorts, srcProtocols;
  if (!port_text(pSection->dstPorts, dstPorts, dstProtocols)) return -1;
  if (pSection->srcPorts && !port_text(pSection->srcPorts, srcPorts, srcProtocols)) return -1;
  // dst, e.g. "20,21:23/tcp,udp", is the form stored in the service file; the bare port and
  // protocol texts go to the conflict check and the router.
  const std::string dst = dstPorts + "/" + dstProtocols;
  const std::string src = pSection->srcPorts ? srcPorts + "/" + srcProtocols : std::string();

  const std::string sectionName(field(req.sectionName));
  // Runs on every call whatever steps select, with steps passed on; a negative result is an error,
  // a positive one a conflict.
  const int conflict = VEXAServiceIsPortConflict(sectionName.c_str(), dstPorts.c_str(),
                                                 dstProtocols.c_str(), req.steps);
  if (conflict < 0) return -1;
  if (conflict > 0) {
    VEXA_LOG_STATE("Port conflict with existing ports! (port: %s)", dstPorts.c_str());
    return -1;
  }

  ServiceFile file;
  if ((req.steps & VEXA_SERVICE_STEP_WRITE_FILE) &&
      !write_section(pRequest, pSection, dst, src, file)) {
    return -1;
  }
  if ((req.steps & VEXA_SERVICE_STEP_FIREWALL_CHECK) &&
      VEXAFirewallServCheckExist(sectionName.c_str()) < 0) {
    return -1;
  }
  if ((req.steps & VEXA_SERVICE_STEP_ROUTER) && !forward_ports(pRequest, dstPorts, dstProtocols)) {
    return -1;
  }
  // The file is kept from here on: a failed restart is only logged and the call still returns 0.
  file.kept_ = true;
  if (req.serviceAction == VEXA_SERVICE_ACTION_RESTART &&
      vexa::settings::service_conf_serv_restart(req.routerFlags) != 0) {
    VEXA_LOG_STATE("Restart service fail");
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
