// RAII owner of a single-block object of the core library (a string list or
// a string hash), freed with its own free operation.
#pragma once

namespace vexa {

// Owner of the block behind a T*; operations that may move the block (adding
// to a list, setting a value in a hash, reading a section into it) take
// address().
template <class T, void (*Free)(T *)> class BlockOwner {
 public:
  explicit BlockOwner(T *p) : p_(p) {}
  BlockOwner(const BlockOwner &) = delete;
  BlockOwner &operator=(const BlockOwner &) = delete;
  ~BlockOwner() { Free(p_); }
  T *get() const { return p_; }
  T *operator->() const { return p_; }
  T **address() { return &p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T *p_;
};

}  // namespace vexa
