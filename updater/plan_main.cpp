// vexaupdate-plan: what an update would do, shown before it is done. Runs
// the checks of the update run up to its first write (signature, versions,
// model, space, the flash or boot-partition plan) and prints them for a
// person or as one JSON object. Writes nothing; exits with the result code.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "updater/globals.h"
#include "updater/internal/update_plan.h"
#include "updater/result.h"
#include "updater/signature.h"

namespace {

// Printed to stdout for -h or --help, and to stderr after every usage error.
constexpr const char *kUsage = "usage: vexaupdate-plan [--json] UPDATE_DIR\n";

// Codes outside the key table, negative ones included, map to "error_update_unknown" instead of
// indexing past the table.
const char *message_key(int result) {
  return result >= 0 && result < UPDT_RESULT_KEY_COUNT ? gszUpdateResultKeys[result]
                                                        : "error_update_unknown";
}

// Any state other than the two known ones is shown as "none".
const char *signature_text(int state) {
  switch (state) {
    case UPDT_SIGNATURE_VERIFIED: return "verified";
    case UPDT_SIGNATURE_REFUSED: return "refused";
    default: return "none";
  }
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string json_version(const UPDT_VERSION &v) {
  return "{\"unique\":" + json_string(v.unique) + ",\"major\":" + std::to_string(v.majorVersion) +
         ",\"minor\":" + std::to_string(v.minorVersion) +
         ",\"build\":" + std::to_string(v.buildNumber) + "}";
}

std::string json_place(uint32_t base, uint32_t size, uint32_t length) {
  return "{\"base\":" + std::to_string(base) + ",\"size\":" + std::to_string(size) +
         ",\"length\":" + std::to_string(length) + "}";
}

// The whole object is built in one string and written with a single fputs, so the output is one
// line ended by a newline. Partitions and images keep plan order, with a comma before every
// element except the first.
void print_json(const updt::Plan &p) {
  std::string out = "{\"result\":" + std::to_string(p.result) +
                    ",\"message\":" + json_string(message_key(p.result)) +
                    ",\"installed\":" + json_version(p.installed) +
                    ",\"update\":" + json_version(p.update) +
                    ",\"media\":" + json_string(p.bootPartition ? "bootpart" : "flash") +
                    ",\"partitions\":[";
  for (size_t i = 0; i < p.partitions.size(); ++i) {
    const updt::PlanPartition &e = p.partitions[i];
    if (i) out += ',';
    out += "{\"name\":";
    out += json_string(e.name);
    out += ",\"rewrite\":";
    out += e.rewrite ? "true" : "false";
    out += ",\"old\":";
    out += json_place(e.oldBase, e.oldSize, e.oldLength);
    out += ",\"new\":";
    out += json_place(e.newBase, e.newSize, e.newLength);
    out += '}';
  }
  out += "],\"images\":[";
  for (size_t i = 0; i < p.images.size(); ++i) {
    const updt::PlanImage &e = p.images[i];
    if (i) out += ',';
    out += "{\"name\":";
    out += json_string(e.name);
    out += ",\"rewrite\":";
    out += e.rewrite ? "true" : "false";
    out += ",\"size\":";
    out += std::to_string(e.size);
    out += '}';
  }
  out += "],\"signature\":" + json_string(signature_text(p.signature));
  out += ",\"recovery\":";
  out += p.recovery ? "true" : "false";
  out += "}\n";
  std::fputs(out.c_str(), stdout);
}

// A build number of 0 is taken to mean the version could not be read.
std::string version_text(const UPDT_VERSION &v) {
  if (v.buildNumber == 0) return "(unreadable)";
  return std::string(v.unique) + " " + std::to_string(v.majorVersion) + "." +
         std::to_string(v.minorVersion) + " build " + std::to_string(v.buildNumber);
}

// The flash as runs of erase blocks: one character per block (a letter per
// directory entry, "." where no entry lies), 64 blocks a line.
void print_map(const updt::Plan &p, bool after) {
  // lo and hi span every partition both before and after the update, so the two maps share one
  // origin and scale.
  uint64_t lo = UINT64_MAX, hi = 0;
  for (const auto &e : p.partitions) {
    for (auto [base, size] : {std::pair{e.oldBase, e.oldSize}, std::pair{e.newBase, e.newSize}}) {
      lo = std::min<uint64_t>(lo, base);
      hi = std::max<uint64_t>(hi, uint64_t{base} + size);
    }
  }
  // When the plan gives no erase block size, 64 KiB blocks are assumed. With no partitions, lo
  // stays UINT64_MAX and hi stays 0, so the check below returns.
  uint64_t block = p.eraseBlock ? p.eraseBlock : 0x10000;
  if (p.partitions.empty() || hi <= lo) return;
  // Rounded up: a span of 0x250000 bytes with 0x10000-byte blocks gives 37 blocks.
  uint64_t blocks = (hi - lo + block - 1) / block;
  uint64_t per = 1;  // blocks per character: the map stays at most 16 lines
  while (blocks / per > 1024) per *= 2;
  std::string map((blocks + per - 1) / per, '.');
  for (size_t i = 0; i < p.partitions.size(); ++i) {
    const auto &e = p.partitions[i];
    uint64_t base = after ? e.newBase : e.oldBase, size = after ? e.newSize : e.oldSize;
    // A to Z mark the first 26 partitions, and a to z the rest, wrapping after 52. These are the
    // same letters as the rows printed by print_text.
    char mark = static_cast<char>(i < 26 ? 'A' + i : 'a' + (i - 26) % 26);
    // Every block the partition touches, including partial ones, is marked. Where partitions share
    // a character, the later one wins.
    for (uint64_t b = (base - lo) / block; b < (base - lo + size + block - 1) / block; ++b) {
      map[b / per] = mark;
    }
  }
  // The label gives the first address and the bytes each character stands for (per times block).
  std::printf("%s (0x%08llX, %llu %s a character):\n", after ? "Flash after" : "Flash before",
              static_cast<unsigned long long>(lo), static_cast<unsigned long long>(per * block),
              "bytes");
  for (size_t at = 0; at < map.size(); at += 64) std::printf("  %s\n", map.substr(at, 64).c_str());
}

void print_text(const updt::Plan &p, const char *dir) {
  std::printf("Update plan for %s\n", dir);
  std::printf("  installed  %s\n", version_text(p.installed).c_str());
  std::printf("  update     %s\n", version_text(p.update).c_str());
  std::printf("  media      %s\n", p.bootPartition ? "boot partition" : "flash");
  std::printf("  signature  %s\n", signature_text(p.signature));
  if (p.recovery) {
    std::printf("  recovery   pending: an interrupted update did not end; the run first puts\n"
                "             the saved originals back%s\n",
                p.bootPartition ? "" : " (the plan starts from the saved directory)");
  } else {
    std::printf("  recovery   none (no interrupted update pending)\n");
  }
  // Only result 0 is described as the update going on.
  std::printf("  result     %d %s (%s)\n", p.result, message_key(p.result),
              p.result == 0 ? "the update would go on" : "the update would be refused here");
  if (!p.partitions.empty()) {
    std::printf("\n   %-16s %-8s %-10s %-10s %-10s   %-10s %-10s %-10s\n", "partition", "action",
                "old base", "old size", "old length", "new base", "new size", "new length");
    for (size_t i = 0; i < p.partitions.size(); ++i) {
      const auto &e = p.partitions[i];
      char mark = static_cast<char>(i < 26 ? 'A' + i : 'a' + (i - 26) % 26);
      std::printf("%c  %-16s %-8s 0x%08X 0x%08X 0x%08X   0x%08X 0x%08X 0x%08X\n", mark,
                  e.name.c_str(), e.rewrite ? "rewrite" : "keep", e.oldBase, e.oldSize,
                  e.oldLength, e.newBase, e.newSize, e.newLength);
    }
    std::printf("\n");
    // The before and after maps are printed only when the plan has partitions.
    print_map(p, false);
    print_map(p, true);
  }
  if (!p.images.empty()) {
    std::printf("\n   %-16s %-8s %s\n", "image", "action", "bytes");
    for (const auto &e : p.images) {
      std::printf("   %-16s %-8s %llu\n", e.name.c_str(), e.rewrite ? "rewrite" : "keep",
                  static_cast<unsigned long long>(e.size));
    }
  }
}

// Exit status 2 sets usage errors apart from the plan's own result codes, which main returns.
int usage_error(const char *why) {
  std::fprintf(stderr, "vexaupdate-plan: %s\n%s", why, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char *argv[]) {
  bool json = false;
  const char *dir = nullptr;
  // Options may come before or after the directory. A lone "-" is taken as the directory, and a
  // second non-option argument is an error.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--json") {
      json = true;
    } else if (a.starts_with("-") && a != "-") {
      return usage_error(("unknown option '" + std::string(a) + "'").c_str());
    } else if (dir) {
      return usage_error("only one update directory");
    } else {
      dir = argv[i];
    }
  }
  if (!dir) return usage_error("the update directory is missing");
  // The commands the checks run (umount of /tmpRoot, cksum, ...) print
  // their complaints; what matters is in the plan and the system log.
  int err = ::dup(2);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) ::dup2(null, 2);
  updt::Plan plan = updt::make_plan(dir);
  if (err >= 0) ::dup2(err, 2);
  if (json) {
    print_json(plan);
  } else {
    // A non-empty gszUpdateDir is shown in place of the argument as given.
    print_text(plan, gszUpdateDir[0] ? gszUpdateDir : dir);
  }
  // The exit status is the plan's result, so it is 0 only when the update would go on.
  return plan.result;
}
