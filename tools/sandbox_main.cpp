// vexa-sandbox: runs one command inside a fresh sandboxed appliance root.
//
//   vexa-sandbox [--tools] [--appliance DIR] [--tree HOSTDIR] [--export HOSTDIR]
//                [--syslog FILE] [--env NAME=VALUE]... [--cwd DIR] [--timeout SECONDS]
//                [--loop HOSTIMAGE:DEVPATH]... -- CMD ARGS...
//   vexa-sandbox --help
//
// --appliance  a simulated appliance made by tools/mkappliance: its root (as --tree), its
//           disk images (as --loop) and a /volume1 of its VOLUME_MB, from DIR/appliance.env
// --tools   installs the appliance stand-in tools (appliance/root/ of the source tree)
// --tree    copies HOSTDIR into the root (a prepared appliance fixture; after --tools)
// --export  copies the root's /etc, /etc.defaults, /tmp, /var, /usr/vexa, /usr/local/etc and /volume* to HOSTDIR afterwards,
//           and the regular files of /dev (the simulated flash partitions); HOSTDIR must be
//           empty or missing, or hold an earlier export, which is replaced
// Host paths may be relative to the working directory.
// --loop    attaches HOSTIMAGE to a loop device, seen in the root as the block device DEVPATH
// --syslog  writes the captured syslog lines to FILE, one "<severity> tag: text" a line
// The command's standard streams are those of vexa-sandbox; it exits with the command's
// status (128 + signal when killed).
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sandbox/sandbox.h"

namespace {

constexpr int kUsage = 125;

constexpr const char *kSynopsis =
    "usage: vexa-sandbox [--tools] [--appliance DIR] [--tree HOSTDIR] [--export HOSTDIR]\n"
    "                    [--syslog FILE] [--env NAME=VALUE]... [--cwd DIR] [--timeout SECONDS]\n"
    "                    [--loop HOSTIMAGE:DEVPATH]... -- CMD ARGS...\n";

// The file an export leaves in its directory, so that the next export into
// it replaces it instead of merging two runs.
constexpr const char *kExportMark = ".vexa-sandbox-export";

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
      "  --appliance DIR    a simulated appliance of mkappliance: its root, disk images and\n"
      "                     volume size (VOLUME_MB) from DIR/appliance.env\n"
      "  --tree HOSTDIR     copy HOSTDIR into the root (after --tools and the appliance's root)\n"
      "  --export HOSTDIR   copy the root's /etc, /etc.defaults, /tmp, /var, /usr/vexa,\n"
      "                     /usr/local/etc, /volume* and the\n"
      "                     flash partitions (regular files of /dev) out afterwards; HOSTDIR\n"
      "                     must be empty or hold an earlier export (which is replaced)\n"
      "  --syslog FILE      write the captured syslog lines to FILE\n"
      "  --env NAME=VALUE   add to the command's environment\n"
      "  --cwd DIR          the command's working directory in the root\n"
      "  --timeout SECONDS  kill the command's process group after SECONDS\n"
      "  --loop IMAGE:DEV   attach IMAGE to a loop device, seen in the root as DEV\n"
      "Host paths may be relative to the working directory.\n"
      "Exit status: the command's (128 + signal when killed), 125 for a bad argument\n"
      "or a sandbox that cannot be set up.\n",
      kSynopsis);
  std::exit(0);
}

struct Options {
  bool tools = false;
  std::string appliance_root;  // from --appliance
  long volume_mb = 0;          // 0: /volume1 is a directory of the root
  std::string tree, export_dir, syslog_file;
  vtest::RunOptions run;
  std::vector<std::pair<std::string, std::string>> loops;  // host image, device path
  std::vector<std::string> argv;
};

// A host path as an absolute one, so that it means the same after the
// sandbox is built, whatever directory the tool was started from.
std::string absolute(const std::string &path) {
  if (path.empty()) usage("an empty path was given");
  return std::filesystem::absolute(path).lexically_normal().string();
}

// "IMAGE:DEVPATH"; a relative image is taken relative to `base` (the
// appliance directory) or, without one, to the working directory.
void add_loop(const std::string &v, const std::string &base, Options &o) {
  auto colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == v.size())
    usage("--loop needs HOSTIMAGE:DEVPATH");
  std::string image = v.substr(0, colon);
  if (!base.empty() && image[0] != '/') image = base + "/" + image;
  o.loops.emplace_back(absolute(image), v.substr(colon + 1));
}

// DIR/appliance.env of tools/mkappliance: NAME=VALUE lines, a value
// optionally in double quotes. ROOT (default DIR/root), LOOPS (IMAGE:DEVPATH
// words) and VOLUME_MB are used.
void read_appliance(const std::string &dir, Options &o) {
  std::ifstream in(dir + "/appliance.env");
  if (!in) usage("--appliance: cannot read " + dir + "/appliance.env (made by mkappliance --out DIR)");
  std::map<std::string, std::string> env;
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    std::string v = line.substr(eq + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    env[line.substr(0, eq)] = v;
  }
  std::string root = env.count("ROOT") ? env["ROOT"] : "root";
  if (root.empty()) root = "root";
  o.appliance_root = absolute(root[0] == '/' ? root : dir + "/" + root);
  std::istringstream loops(env["LOOPS"]);
  for (std::string word; loops >> word;) add_loop(word, dir, o);
  if (env.count("VOLUME_MB")) {
    const std::string &mb = env["VOLUME_MB"];
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(mb.c_str(), &end, 10);
    if (mb.empty() || *end != '\0' || errno != 0 || n <= 0 || n > 1024 * 1024)
      usage("--appliance: VOLUME_MB in " + dir + "/appliance.env is not a size in MB: '" + mb + "'");
    o.volume_mb = n;
  }
}

// An export goes into an empty or missing directory, or replaces an earlier
// export; anything else would mix two runs' files (or other files) with this one.
void check_export_dir(const std::string &dir) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return;
  if (!std::filesystem::is_directory(dir, ec)) usage("--export: " + dir + " is not a directory");
  if (std::filesystem::is_empty(dir, ec) || std::filesystem::exists(dir + "/" + kExportMark, ec))
    return;
  usage("--export: " + dir + " is not empty and holds no earlier export; give a new or empty directory");
}

// Empties an earlier export (the directory holds its mark) before this one.
void clear_export_dir(const std::string &dir) {
  std::filesystem::create_directories(dir);
  if (!std::filesystem::exists(dir + "/" + kExportMark)) return;
  for (const auto &e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
}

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
    else if (a == "--appliance") read_appliance(absolute(value("--appliance")), o);
    else if (a == "--tree") o.tree = absolute(value("--tree"));
    else if (a == "--export") o.export_dir = absolute(value("--export"));
    else if (a == "--syslog") o.syslog_file = absolute(value("--syslog"));
    else if (a == "--loop") add_loop(value("--loop"), "", o); else if (a == "--cwd") o.run.cwd = value("--cwd");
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
  if (!o.export_dir.empty()) check_export_dir(o.export_dir);
  return o;
}

const char *severity(int p) {
  static const char *const names[] = {"emerg", "alert", "crit", "err",
                                      "warning", "notice", "info", "debug"};
  return names[p & 7];
}

void export_root(vtest::Sandbox &sb, const std::string &dir) {
  clear_export_dir(dir);
  std::ofstream(dir + "/" + kExportMark) << "exported by vexa-sandbox; the next --export here replaces it\n";
  // The appliance's own settings under /usr too (the task store's persistent
  // copy, the migration journal): a restart keeps them.
  std::vector<std::string> tops = {"/etc", "/etc.defaults", "/tmp", "/var", "/usr/vexa", "/usr/local/etc"};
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
    if (o.volume_mb > 0) {
      // The appliance's data volume, of the size it was made with.
      const std::string volume = sb.host_path("/volume1");
      const std::string opts = "size=" + std::to_string(o.volume_mb) + "m,mode=0755";
      if (::mount("volume1", volume.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) != 0)
        throw std::runtime_error("cannot mount a " + std::to_string(o.volume_mb) +
                                 " MB volume on /volume1: " + std::strerror(errno));
    }
    if (!o.appliance_root.empty()) sb.copy_tree_in(o.appliance_root, "/");
    if (!o.tree.empty()) sb.copy_tree_in(o.tree, "/");
    for (const auto &[image, dev] : o.loops) sb.attach_loop(image, dev);
    std::fflush(nullptr);
    int status = sb.run(o.argv, o.run).status;
    if (!o.syslog_file.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(o.syslog_file).parent_path(), ec);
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
