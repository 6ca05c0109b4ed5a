// RAII owner of a string list inside library code, beside vexa::HashOwner.
#pragma once

#include <vlibc/list.h>

namespace vexa {

// Owner of a list; operations that may move it (adding, enumerating into
// it) take address().
class ListOwner {
 public:
  explicit ListOwner(PVLIBSZLIST l) : l_(l) {}
  ListOwner(const ListOwner &) = delete;
  ListOwner &operator=(const ListOwner &) = delete;
  ~ListOwner() { VLIBCSzListFree(l_); }
  PVLIBSZLIST get() const { return l_; }
  PVLIBSZLIST operator->() const { return l_; }
  PVLIBSZLIST *address() { return &l_; }
  explicit operator bool() const { return l_ != nullptr; }

 private:
  PVLIBSZLIST l_;
};

}  // namespace vexa
