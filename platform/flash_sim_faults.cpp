// Fault-injection rules of the flash simulator, read from the environment.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/internal/flash_sim.h"
#include "platform/flash_sim.h"

namespace vexa::flashsim {
namespace {

struct Rule {
  std::string op;       // as written; "ioctl" matches every request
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
  }
  return "";
}

bool is_request(Op op) {
  return op == Op::kErase || op == Op::kGetInfo || op == Op::kLock || op == Op::kUnlock ||
         op == Op::kResize || op == Op::kFis;
}

bool known_op(const std::string &s) {
  for (const char *k : {"read", "write", "erase", "getinfo", "lock", "unlock", "resize", "fis",
                        "ioctl", "corrupt"}) {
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
  out.op = std::string(head.substr(0, at));
  out.dev = at == std::string_view::npos ? std::string() : std::string(head.substr(at + 1));
  if (!known_op(out.op)) return false;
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
    if (parse_rule(item, rule)) {
      r.rules.push_back(std::move(rule));
    } else {
      std::fprintf(stderr, "%s: ignoring malformed rule \"%.*s\"\n", VEXA_FLASHSIM_FAULTS_ENV,
                   static_cast<int>(item.size()), item.data());
    }
  }
}

}  // namespace

bool fault_hit(Op op, std::string_view dev) {
  Rules &r = rules_state();
  std::lock_guard<std::mutex> lock(r.mu);
  const char *value = std::getenv(VEXA_FLASHSIM_FAULTS_ENV);
  if (!r.parsed || r.source != (value ? value : "")) parse(r, value);
  bool hit = false;
  const std::string name = op_name(op);
  for (Rule &rule : r.rules) {
    bool op_match = rule.op == name || (rule.op == "ioctl" && is_request(op));
    if (!op_match || (!rule.dev.empty() && rule.dev != dev)) continue;
    ++rule.seen;
    if (rule.seen == rule.n || (rule.and_later && rule.seen > rule.n)) hit = true;
  }
  return hit;
}

}  // namespace vexa::flashsim
