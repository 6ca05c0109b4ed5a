// RAII owner of a FILE* stream, beside vexa::UniqueFd for descriptors: a
// stream of fopen or fdopen is closed with fclose, one of popen with pclose.
#pragma once

#include <cstdio>
#include <utility>

namespace vexa {

class UniqueFile {
 public:
  UniqueFile() = default;
  // A stream of fopen or fdopen (NULL: nothing owned).
  explicit UniqueFile(FILE *f) : f_(f) {}
  // A stream of popen, closed with pclose.
  static UniqueFile pipe(FILE *f) {
    UniqueFile u(f);
    u.pipe_ = true;
    return u;
  }
  UniqueFile(const UniqueFile &) = delete;
  UniqueFile &operator=(const UniqueFile &) = delete;
  UniqueFile(UniqueFile &&o) noexcept
      : f_(std::exchange(o.f_, nullptr)), pipe_(std::exchange(o.pipe_, false)) {}
  UniqueFile &operator=(UniqueFile &&o) noexcept {
    if (this != &o) {
      (void)close();
      f_ = std::exchange(o.f_, nullptr);
      pipe_ = std::exchange(o.pipe_, false);
    }
    return *this;
  }
  ~UniqueFile() { (void)close(); }

  FILE *get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }

  // Closes now: fclose's result (0, or EOF when the stream's last writes
  // failed), or pclose's wait status of the command (-1 when it failed).
  // 0 when nothing is owned.
  int close() {
    FILE *f = std::exchange(f_, nullptr);
    if (!f) return 0;
    return std::exchange(pipe_, false) ? ::pclose(f) : std::fclose(f);
  }

 private:
  FILE *f_ = nullptr;
  bool pipe_ = false;
};

}  // namespace vexa
