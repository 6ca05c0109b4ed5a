// Fault-injection rules of the flash simulator, read from the environment.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/internal/flash_sim.h"
#include "platform/flash_sim.h"

namespace vexa::flashsim {
namespace {

struct Rule {
  Action action = Action::kFail;  // "kill-" and "tear-" prefixes
  std::string op;       // without prefix; "ioctl" matches every request,
                        // "flash" every operation that changes a device
  std::string dev;      // empty: every device
  unsigned long n = 0;  // the n-th matching operation (from 1)
  bool and_later = false;
  unsigned long seen = 0;
};

struct Rules {
  std::mutex mu;
  std::string source;  // the variable's value the rules were parsed from
  bool parsed = false;
  std::vector<Rule> rules;
};

Rules &rules_state() {
  static Rules r;
  return r;
}

const char *op_name(Op op) {
  switch (op) {
    case Op::kRead: return "read";
    case Op::kWrite: return "write";
    case Op::kErase: return "erase";
    case Op::kGetInfo: return "getinfo";
    case Op::kLock: return "lock";
    case Op::kUnlock: return "unlock";
    case Op::kResize: return "resize";
    case Op::kFis: return "fis";
    case Op::kCorrupt: return "corrupt";
    case Op::kCopy: return "copy";
  }
  return "";
}

bool is_request(Op op) {
  return op == Op::kErase || op == Op::kGetInfo || op == Op::kLock || op == Op::kUnlock ||
         op == Op::kResize || op == Op::kFis;
}

bool changes(Op op) {
  return op == Op::kWrite || op == Op::kErase || op == Op::kLock || op == Op::kUnlock ||
         op == Op::kResize || op == Op::kFis || op == Op::kCopy;
}

bool known_op(const std::string &s) {
  for (const char *k : {"read", "write", "erase", "getinfo", "lock", "unlock", "resize", "fis",
                        "ioctl", "corrupt", "copy", "flash"}) {
    if (s == k) return true;
  }
  return false;
}

// "<op>[@<dev>]:<n>[+]"; false for a malformed rule.
bool parse_rule(std::string_view text, Rule &out) {
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view head = text.substr(0, colon);
  std::string_view count = text.substr(colon + 1);
  size_t at = head.find('@');
  std::string_view op = head.substr(0, at);
  out.action = Action::kFail;
  if (op.starts_with("kill-")) {
    out.action = Action::kKill;
    op.remove_prefix(5);
  } else if (op.starts_with("tear-")) {
    out.action = Action::kTear;
    op.remove_prefix(5);
  }
  out.op = std::string(op);
  out.dev = at == std::string_view::npos ? std::string() : std::string(head.substr(at + 1));
  if (!known_op(out.op)) return false;
  // "flash" and "copy" only name kill points; "corrupt" is no kill point.
  if (out.action == Action::kFail && (out.op == "flash" || out.op == "copy")) return false;
  if (out.action != Action::kFail && out.op == "corrupt") return false;
  if (!count.empty() && count.back() == '+') {
    out.and_later = true;
    count.remove_suffix(1);
  }
  if (count.empty() || count.size() > 9) return false;
  unsigned long n = 0;
  for (char c : count) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  if (n == 0) return false;
  out.n = n;
  return true;
}

void parse(Rules &r, const char *value) {
  r.rules.clear();
  r.source = value ? value : "";
  r.parsed = true;
  std::string_view rest = r.source;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (item.empty()) continue;
    Rule rule;
    if (!parse_rule(item, rule)) {
      // A rule that would never fire must not pass for one that did not
      // strike: the run stops before any simulated operation.
      std::fprintf(stderr, "%s: malformed rule \"%.*s\"\n", VEXA_FLASHSIM_FAULTS_ENV,
                   static_cast<int>(item.size()), item.data());
      std::abort();
    }
    r.rules.push_back(std::move(rule));
  }
}

}  // namespace

namespace {

// Counts `op` against the rules of one kind (failures, or kill points);
// true when one of them selects it. `tear` tells a torn kill from a plain one.
bool hit(const Env &env, Op op, std::string_view dev, bool kill_rules, bool *tear) {
  Rules &r = rules_state();
  std::lock_guard<std::mutex> lock(r.mu);
  const char *value = env.faults;
  if (!r.parsed || r.source != (value ? value : "")) parse(r, value);
  bool selected = false;
  const std::string_view name = op_name(op);
  for (Rule &rule : r.rules) {
    if ((rule.action != Action::kFail) != kill_rules) continue;
    bool op_match = rule.op == name || (rule.op == "ioctl" && is_request(op)) ||
                    (rule.op == "flash" && changes(op));
    if (!op_match || (!rule.dev.empty() && rule.dev != dev)) continue;
    ++rule.seen;
    if (rule.seen == rule.n || (rule.and_later && rule.seen > rule.n)) {
      selected = true;
      if (tear && rule.action == Action::kTear) *tear = true;
    }
  }
  return selected;
}

// One line "<op> <device>" per changing operation, appended to the file
// VEXA_FLASHSIM_COUNT names (opened and closed each time, so that the
// lines of a process killed a moment later are all there).
void count(const Env &env, Op op, std::string_view dev) {
  const char *file = env.count;
  if (!file || !*file) return;
  int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  std::string line = std::string(op_name(op)) + " " + std::string(dev) + "\n";
  (void)!::write(fd, line.data(), line.size());
  (void)::close(fd);
}

}  // namespace

Env read_env() {
  // One pass instead of a getenv per check: the simulator runs several
  // checks for every read and write of a device.
  constexpr std::string_view kPrefix = "VEXA_FLASHSIM_";
  Env e;
  for (char **p = environ; p && *p; ++p) {
    // Most entries differ in their first bytes: no length is taken of them.
    const char *entry_text = *p;
    if (entry_text[0] != 'V' || std::strncmp(entry_text, kPrefix.data(), kPrefix.size()) != 0)
      continue;
    std::string_view entry(entry_text + kPrefix.size());
    struct Key {
      std::string_view name;
      const char *Env::*slot;
    };
    static constexpr Key kKeys[] = {{"FAULTS=", &Env::faults},
                                    {"COUNT=", &Env::count},
                                    {"TIMING=", &Env::timing},
                                    {"DEVICE_TIME=", &Env::device_time}};
    for (const Key &k : kKeys) {
      // The first entry of a name counts, as for getenv.
      if (entry.starts_with(k.name) && !(e.*k.slot)) e.*k.slot = entry.data() + k.name.size();
    }
  }
  return e;
}

bool fault_hit(const Env &env, Op op, std::string_view dev) {
  return hit(env, op, dev, false, nullptr);
}

Kill kill_point(const Env &env, Op op, std::string_view dev) {
  if (!changes(op)) return Kill::kNone;
  count(env, op, dev);
  bool tear = false;
  if (!hit(env, op, dev, true, &tear)) return Kill::kNone;
  return tear ? Kill::kTorn : Kill::kBefore;
}

void die() {
  (void)::kill(::getpid(), SIGKILL);
  ::_exit(137);
}

}  // namespace vexa::flashsim
