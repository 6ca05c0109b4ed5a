// Small helpers for the tests of sectioned files and line edits.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <vlibc/error.h>
#include <vlibc/hash.h>
#include <vlibc/list.h>

namespace secttest {

// An owned string hash filled from pairs.
class Hash {
 public:
  // Allocates the hash with 1024 and stores each pair in order; a pair the library rejects fails
  // the test but construction goes on.
  Hash(std::initializer_list<std::pair<const char *, const char *>> pairs = {})
      : h_(VLIBCSzHashAlloc(1024)) {
    for (auto &[k, v] : pairs) EXPECT_GE(VLIBCSzHashSetValue(&h_, k, v), 0);
  }
  ~Hash() { VLIBCSzHashFree(h_); }
  // Copying is deleted so that only one object ever frees a given handle.
  Hash(const Hash &) = delete;
  Hash &operator=(const Hash &) = delete;
  PVLIBSZHASH get() const { return h_; }
  // The library calls that take this address may store a different handle in h_, and the
  // destructor frees whichever handle is there at the end.
  PVLIBSZHASH *addr() { return &h_; }
  std::map<std::string, std::string> map() const {
    std::map<std::string, std::string> m;
    // Only slots with a key are copied, into a sorted std::map, so comparisons do not depend on
    // slot order.
    for (int i = 0; i < h_->nSlot; ++i)
      if (h_->slots[i].szKey) m[h_->slots[i].szKey] = h_->slots[i].szValue;
    return m;
  }

 private:
  PVLIBSZHASH h_;
};

// An owned string list.
class List {
 public:
  List() : l_(VLIBCSzListAlloc(512)) {}
  ~List() { VLIBCSzListFree(l_); }
  List(const List &) = delete;
  List &operator=(const List &) = delete;
  PVLIBSZLIST get() const { return l_; }
  PVLIBSZLIST *addr() { return &l_; }
  std::vector<std::string> items() const {
    std::vector<std::string> v;
    // Items are read by index, so list order is kept. "before" pushed ahead of an enumeration
    // stays first.
    for (int i = 0; i < l_->nItem; ++i) v.emplace_back(VLIBCSzListGet(l_, i));
    return v;
  }

 private:
  PVLIBSZLIST l_;
};

using Map = std::map<std::string, std::string>;
using Items = std::vector<std::string>;

}  // namespace secttest
