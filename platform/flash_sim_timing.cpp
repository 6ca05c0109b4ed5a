// Device time of the flash simulator: a timing profile read from the
// environment, charged per erase and write and accumulated in a file shared
// by the processes of one run (see platform/flash_sim.h). Nothing sleeps.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/flash_sim.h"
#include "platform/internal/flash_sim.h"
#include "platform/mtd_abi.h"

namespace vexa::flashsim {
namespace {

struct Profile {
  bool on = false;
  uint64_t erase_us_per_block = 0;
  uint64_t program_ns_per_byte = 0;
};

struct ProfileState {
  std::mutex mu;
  std::string source;
  bool parsed = false;
  Profile profile;
};

ProfileState &profile_state() {
  static ProfileState s;
  return s;
}

bool parse_number(std::string_view s, uint64_t &out) {
  if (s.empty() || s.size() > 12) return false;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  out = n;
  return true;
}

// "nor-parallel", or "erase_us_per_block=<n>,program_ns_per_byte=<n>" (either
// key may be left out: 0). False for anything else.
bool parse_profile(std::string_view text, Profile &p) {
  p = Profile{};
  if (text.empty()) return true;
  p.on = true;
  if (text == "nor-parallel") {
    // Old parallel NOR: about 1 s to erase a 64 KiB block, about 10 us to
    // program a 16-bit word.
    p.erase_us_per_block = 1'000'000;
    p.program_ns_per_byte = 5'000;
    return true;
  }
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view k = item.substr(0, eq);
    uint64_t *slot = k == "erase_us_per_block"    ? &p.erase_us_per_block
                     : k == "program_ns_per_byte" ? &p.program_ns_per_byte
                                                  : nullptr;
    if (!slot || !parse_number(item.substr(eq + 1), *slot)) return false;
  }
  return true;
}

Profile current_profile(const Env &env) {
  ProfileState &s = profile_state();
  std::lock_guard<std::mutex> lock(s.mu);
  const char *value = env.timing;
  std::string_view v = value ? value : "";
  if (!s.parsed || s.source != v) {
    s.source = std::string(v);
    s.parsed = true;
    if (!parse_profile(v, s.profile)) {
      std::fprintf(stderr, "%s: malformed profile \"%s\"\n", VEXA_FLASHSIM_TIMING_ENV,
                   s.source.c_str());
      std::abort();
    }
  }
  return s.profile;
}

struct Totals {
  uint64_t erase_blocks = 0, erase_us = 0, program_bytes = 0, program_us = 0, program_ns_rest = 0;
};

void parse_totals(const std::string &text, Totals &t) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos) continue;
    std::string_view k = line.substr(0, sp);
    uint64_t *slot = k == "erase_blocks"      ? &t.erase_blocks
                     : k == "erase_us"        ? &t.erase_us
                     : k == "program_bytes"   ? &t.program_bytes
                     : k == "program_us"      ? &t.program_us
                     : k == "program_ns_rest" ? &t.program_ns_rest
                                              : nullptr;
    if (slot) (void)parse_number(line.substr(sp + 1), *slot);
  }
}

// Adds to the totals in the file VEXA_FLASHSIM_DEVICE_TIME names, rewritten
// in place under an exclusive flock (the lock serialises the processes of
// one run; the file is opened and closed each time, so that what a process
// killed a moment later was charged is there).
void add(const Env &env, uint64_t blocks, uint64_t erase_us, uint64_t bytes,
         uint64_t program_ns) {
  const char *file = env.device_time;
  if (!file || !*file) return;
  int fd = ::open(file, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX) == 0) {
    std::string text;
    char buf[512];
    for (off_t at = 0;;) {
      ssize_t n = ::pread(fd, buf, sizeof buf, at);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
      at += n;
    }
    Totals t;
    parse_totals(text, t);
    t.erase_blocks += blocks;
    t.erase_us += erase_us;
    t.program_bytes += bytes;
    uint64_t ns = t.program_ns_rest + program_ns;
    t.program_us += ns / 1000;
    t.program_ns_rest = ns % 1000;
    char out[256];
    int len = std::snprintf(out, sizeof out,
                            "erase_blocks %llu\nerase_us %llu\nprogram_bytes %llu\n"
                            "program_us %llu\nprogram_ns_rest %llu\n",
                            static_cast<unsigned long long>(t.erase_blocks),
                            static_cast<unsigned long long>(t.erase_us),
                            static_cast<unsigned long long>(t.program_bytes),
                            static_cast<unsigned long long>(t.program_us),
                            static_cast<unsigned long long>(t.program_ns_rest));
    if (len > 0 && ::pwrite(fd, out, static_cast<size_t>(len), 0) == len) {
      (void)::ftruncate(fd, len);
    }
  }
  (void)::close(fd);
}

}  // namespace

void charge_erase(const Env &env, uint64_t length, bool torn) {
  const Profile p = current_profile(env);
  if (!p.on) return;
  const uint64_t blocks = length / VEXA_FLASH_ERASE_BLOCK;
  // A torn erase spent half the range's time and finished no block.
  if (torn) {
    add(env, 0, p.erase_us_per_block * blocks / 2, 0, 0);
  } else {
    add(env, blocks, p.erase_us_per_block * blocks, 0, 0);
  }
}

void charge_program(const Env &env, uint64_t bytes) {
  const Profile p = current_profile(env);
  if (!p.on) return;
  add(env, 0, 0, bytes, p.program_ns_per_byte * bytes);
}

}  // namespace vexa::flashsim
