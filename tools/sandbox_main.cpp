// vexa-sandbox: runs one command inside a fresh sandboxed appliance root.
//
//   vexa-sandbox [--tools] [--tree HOSTDIR] [--export HOSTDIR] [--syslog FILE]
//                [--env NAME=VALUE]... [--cwd DIR] [--timeout SECONDS]
//                [--loop HOSTIMAGE:DEVPATH]... -- CMD ARGS...
//
// --tools   installs the appliance stand-in tools (appliance/root/ of the source tree)
// --tree    copies HOSTDIR into the root (a prepared appliance fixture; after --tools)
// --export  copies the root's /etc, /etc.defaults, /tmp, /var and /volume* to HOSTDIR afterwards
// --loop    attaches HOSTIMAGE to a loop device, seen in the root as the block device DEVPATH
// --syslog  writes the captured syslog lines to FILE, one "<severity> tag: text" a line
// The command's standard streams are those of vexa-sandbox; it exits with the command's
// status (128 + signal when killed).
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "sandbox/sandbox.h"

namespace {

constexpr int kUsage = 125;

[[noreturn]] void usage(const char *msg) {
  std::fprintf(stderr,
               "vexa-sandbox: %s\n"
               "usage: vexa-sandbox [--tools] [--tree HOSTDIR] [--export HOSTDIR] [--syslog FILE]\n"
               "                    [--env NAME=VALUE]... [--cwd DIR] [--timeout SECONDS]\n"
               "                    [--loop HOSTIMAGE:DEVPATH]... -- CMD ARGS...\n",
               msg);
  std::exit(kUsage);
}

struct Options {
  bool tools = false;
  std::string tree, export_dir, syslog_file;
  vtest::RunOptions run;
  std::vector<std::pair<std::string, std::string>> loops;  // host image, device path
  std::vector<std::string> argv;
};

Options parse(int argc, char **argv) {
  Options o;
  o.run.inherit_stdio = true;
  o.run.timeout = std::chrono::hours(24 * 365);
  int i = 1;
  auto value = [&](const char *opt) -> std::string {
    if (i + 1 >= argc) usage((std::string(opt) + " needs a value").c_str());
    return argv[++i];
  };
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--tools") o.tools = true;
    else if (a == "--tree") o.tree = value("--tree");
    else if (a == "--export") o.export_dir = value("--export");
    else if (a == "--syslog") o.syslog_file = value("--syslog");
    else if (a == "--loop") {
      std::string v = value("--loop");
      auto colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == v.size())
        usage("--loop needs HOSTIMAGE:DEVPATH");
      o.loops.emplace_back(v.substr(0, colon), v.substr(colon + 1));
    } else if (a == "--cwd") o.run.cwd = value("--cwd");
    else if (a == "--timeout") o.run.timeout = std::chrono::seconds(std::atol(value("--timeout").c_str()));
    else if (a == "--env") {
      std::string kv = value("--env");
      auto eq = kv.find('=');
      if (eq == std::string::npos || eq == 0) usage("--env needs NAME=VALUE");
      o.run.env[kv.substr(0, eq)] = kv.substr(eq + 1);
    } else if (a.rfind("-", 0) == 0) usage(("unknown option " + a).c_str());
    else break;
  }
  for (; i < argc; ++i) o.argv.emplace_back(argv[i]);
  if (o.argv.empty()) usage("no command given");
  return o;
}

const char *severity(int p) {
  static const char *const names[] = {"emerg", "alert", "crit", "err",
                                      "warning", "notice", "info", "debug"};
  return names[p & 7];
}

void export_root(vtest::Sandbox &sb, const std::string &dir) {
  std::vector<std::string> tops = {"/etc", "/etc.defaults", "/tmp", "/var"};
  if (DIR *d = ::opendir(sb.host_path("/").c_str())) {
    while (dirent *e = ::readdir(d))
      if (std::strncmp(e->d_name, "volume", 6) == 0) tops.push_back(std::string("/") + e->d_name);
    ::closedir(d);
  }
  for (const auto &t : tops)
    if (sb.exists(t)) sb.copy_tree_out(t, dir + t);
}

}  // namespace

int main(int argc, char **argv) {
  Options o = parse(argc, argv);
  try {
    vtest::Sandbox sb;
    if (o.tools) sb.install_appliance_tools();
    if (!o.tree.empty()) sb.copy_tree_in(o.tree, "/");
    for (const auto &[image, dev] : o.loops) sb.attach_loop(image, dev);
    std::fflush(nullptr);
    int status = sb.run(o.argv, o.run).status;
    if (!o.syslog_file.empty()) {
      std::ofstream f(o.syslog_file, std::ios::trunc);
      for (const auto &l : sb.syslog())
        f << '<' << severity(l.priority) << "> " << l.tag << ": " << l.text << '\n';
      if (!f) std::fprintf(stderr, "vexa-sandbox: cannot write %s\n", o.syslog_file.c_str());
    }
    if (!o.export_dir.empty()) export_root(sb, o.export_dir);
    return status;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "vexa-sandbox: %s\n", e.what());
    return kUsage;
  }
}
