// vexa-sandbox: runs one command inside a fresh sandboxed appliance root.
//
//   vexa-sandbox [--tools] [--tree HOSTDIR] [--export HOSTDIR] [--syslog FILE]
//                [--env NAME=VALUE]... [--cwd DIR] [--timeout SECONDS]
//                [--loop HOSTIMAGE:DEVPATH]... -- CMD ARGS...
//   vexa-sandbox --help
//
// --tools   installs the appliance stand-in tools (appliance/root/ of the source tree)
// --tree    copies HOSTDIR into the root (a prepared appliance fixture; after --tools)
// --export  copies the root's /etc, /etc.defaults, /tmp, /var and /volume* to HOSTDIR afterwards,
//           and the regular files of /dev (the simulated flash partitions)
// --loop    attaches HOSTIMAGE to a loop device, seen in the root as the block device DEVPATH
// --syslog  writes the captured syslog lines to FILE, one "<severity> tag: text" a line
// The command's standard streams are those of vexa-sandbox; it exits with the command's
// status (128 + signal when killed).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sandbox/sandbox.h"

namespace {

constexpr int kUsage = 125;

constexpr const char *kSynopsis =
    "usage: vexa-sandbox [--tools] [--tree HOSTDIR] [--export HOSTDIR] [--syslog FILE]\n"
    "                    [--env NAME=VALUE]... [--cwd DIR] [--timeout SECONDS]\n"
    "                    [--loop HOSTIMAGE:DEVPATH]... -- CMD ARGS...\n";

// A bad argument: the reason and the usage lines on standard error.
[[noreturn]] void usage(const std::string &msg) {
  std::fprintf(stderr, "vexa-sandbox: %s\n%s", msg.c_str(), kSynopsis);
  std::exit(kUsage);
}

[[noreturn]] void help() {
  std::printf(
      "%s"
      "Runs CMD in a fresh sandboxed appliance root (private mount and IPC namespaces,\n"
      "a tmpfs root with the host's /usr below a private layer, syslog captured).\n"
      "  --tools            install the appliance stand-in tools\n"
      "  --tree HOSTDIR     copy HOSTDIR into the root (after --tools)\n"
      "  --export HOSTDIR   copy the root's /etc, /etc.defaults, /tmp, /var, /volume* and the\n"
      "                     flash partitions (regular files of /dev) out afterwards\n"
      "  --syslog FILE      write the captured syslog lines to FILE\n"
      "  --env NAME=VALUE   add to the command's environment\n"
      "  --cwd DIR          the command's working directory in the root\n"
      "  --timeout SECONDS  kill the command's process group after SECONDS\n"
      "  --loop IMAGE:DEV   attach IMAGE to a loop device, seen in the root as DEV\n"
      "Exit status: the command's (128 + signal when killed), 125 for a bad argument\n"
      "or a sandbox that cannot be set up.\n",
      kSynopsis);
  std::exit(0);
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
    if (i + 1 >= argc) usage(std::string(opt) + " needs a value");
    return argv[++i];
  };
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "-h" || a == "--help") help();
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
    else if (a == "--timeout") {
      std::string v = value("--timeout");
      char *end = nullptr;
      long secs = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || secs <= 0) usage("--timeout needs a number of seconds above 0");
      o.run.timeout = std::chrono::seconds(secs);
    }
    else if (a == "--env") {
      std::string kv = value("--env");
      auto eq = kv.find('=');
      if (eq == std::string::npos || eq == 0) usage("--env needs NAME=VALUE");
      o.run.env[kv.substr(0, eq)] = kv.substr(eq + 1);
    } else if (a.rfind("-", 0) == 0) usage("unknown option '" + a + "'");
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
  // The flash simulator's partitions are the regular files of /dev.
  if (DIR *d = ::opendir(sb.host_path("/dev").c_str())) {
    while (dirent *e = ::readdir(d)) {
      const std::string in_root = std::string("/dev/") + e->d_name;
      struct stat st;
      if (::lstat(sb.host_path(in_root).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      std::filesystem::create_directories(dir + "/dev");
      std::ofstream(dir + in_root, std::ios::binary | std::ios::trunc) << sb.read(in_root);
    }
    ::closedir(d);
  }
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
