// RAII owner of a string hash inside library code, beside vexa::ListOwner.
#pragma once

#include <vlibc/hash.h>

namespace vexa {

// Owner of a hash; operations that may move it (setting a value, reading a
// section into it) take address().
class HashOwner {
 public:
  explicit HashOwner(PVLIBSZHASH h) : h_(h) {}
  HashOwner(const HashOwner &) = delete;
  HashOwner &operator=(const HashOwner &) = delete;
  ~HashOwner() { VLIBCSzHashFree(h_); }
  PVLIBSZHASH get() const { return h_; }
  PVLIBSZHASH operator->() const { return h_; }
  PVLIBSZHASH *address() { return &h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  PVLIBSZHASH h_;
};

}  // namespace vexa
