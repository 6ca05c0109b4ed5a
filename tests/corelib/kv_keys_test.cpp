// Reading and rewriting many keys through string hashes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vlibc/error.h>
#include <vlibc/hash.h>
#include <vlibc/keyvalue.h>
#include <vlibc/list.h>

#include "tests/corelib/kv_child.h"
#include "tests/corelib/kv_temp_dir.h"

namespace {

using Pairs = std::map<std::string, std::string>;

// Lets Hash free its table with VLIBCSzHashFree when it goes out of scope or is reset.
struct HashFree {
  void operator()(PVLIBSZHASH p) const { VLIBCSzHashFree(p); }
};
using Hash = std::unique_ptr<VLIBSZHASH, HashFree>;
// Lets List free its list with VLIBCSzListFree.
struct ListFree {
  void operator()(PVLIBSZLIST p) const { VLIBCSzListFree(p); }
};
using List = std::unique_ptr<VLIBSZLIST, ListFree>;

// VLIBCSzHashSetValue takes the hash by address, so h is the current pointer after every insert
// and only that pointer is handed to Hash.
Hash make_hash(const Pairs &pairs) {
  PVLIBSZHASH h = VLIBCSzHashAlloc(512);
  for (const auto &[k, v] : pairs) EXPECT_GE(VLIBCSzHashSetValue(&h, k.c_str(), v.c_str()), 0);
  return Hash(h);
}

// Walks every slot, skipping those with a null key, and collects the pairs into an ordered map so
// results compare independently of slot order.
Pairs contents(const VLIBSZHASH *h) {
  Pairs out;
  for (int i = 0; i < h->nSlot; ++i) {
    if (h->slots[i].szKey) out[h->slots[i].szKey] = h->slots[i].szValue;
  }
  return out;
}

// Builds a key list the same way make_hash builds a hash.
List make_list(const std::vector<std::string> &items) {
  PVLIBSZLIST l = VLIBCSzListAlloc(512);
  for (const auto &s : items) EXPECT_GE(VLIBCSzListPush(&l, s.c_str()), 0);
  return List(l);
}

TEST(FileGetKeys, ReadsPairs) {
  // Without a key list the last line of a key wins; with one, only the listed keys are read and
  // the first line of each wins.
  const struct {
    const char *what;
    std::string content;
    std::vector<std::string> keys;  // empty: no key list
    // A set of characters, any one of which splits key from value.
    const char *sep;
    Pairs expected;
  } cases[] = {
      {"all pairs", "a=1\nb = \"2\"\n#c=3\n;d=4\ne\n=f\n g = \n h=x=y\n", {}, "=",
       {{"a", "1"}, {"b", "2"}, {"g", ""}, {"h", "x=y"}}},
      {"later line wins", "a=1\na=2\n", {}, "=", {{"a", "2"}}},
      {"first line of a listed key wins", "a=1\nb=2\na=3\n", {"a"}, "=", {{"a", "1"}}},
      {"listed keys only", "a=1\nb=2\nc=3\n", {"c", "a", "zz"}, "=", {{"a", "1"}, {"c", "3"}}},
      {"separator set", "a 1\nb=2\n\tc\t3\n", {}, " =\t", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"CRLF and no final line feed", "a=1\r\nb=2", {}, "=", {{"a", "1"}, {"b", "2"}}},
      {"NUL ends the line's text", std::string("a=1\0x\nb\0=2\n", 12), {}, "=", {{"a", "1"}}},
      {"empty file", "", {}, "=", {}},
  };
  kvtest::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("f", c.content);
    Hash h = make_hash({});
    // An empty key vector passes a null list, which reads every key.
    List keys = c.keys.empty() ? nullptr : make_list(c.keys);
    PVLIBSZHASH p = h.release();
    // The result is the number of entries in the hash afterwards.
    EXPECT_EQ(VLIBCFileGetKeys(path.c_str(), keys.get(), &p, c.sep),
              static_cast<int>(c.expected.size()));
    h.reset(p);
    EXPECT_EQ(contents(h.get()), c.expected);
  }
}

TEST(FileGetKeys, GrowsTheCallersHashAndCountsEarlierEntries) {
  kvtest::TempDir dir;
  std::string text;
  Pairs expected{{"old", "x"}};
  for (int i = 0; i < 100; ++i) {
    text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    expected["key" + std::to_string(i)] = std::to_string(i);
  }
  const std::string path = dir.write("f", text);
  PVLIBSZHASH h = make_hash({{"old", "x"}}).release();
  const PVLIBSZHASH before = h;
  // 101 is the 100 keys read plus the entry "old" that was already in the hash.
  EXPECT_EQ(VLIBCFileGetKeys(path.c_str(), nullptr, &h, "="), 101);
  // The hash had to grow and was replaced, so the caller must keep using the updated pointer.
  EXPECT_NE(h, before);
  EXPECT_EQ(contents(h), expected);
  VLIBCSzHashFree(h);
}

// Files of /proc report size 0: they are read to their end all the same.
TEST(FileGetKeys, ReadsProcFiles) {
  PVLIBSZHASH h = VLIBCSzHashAlloc(512);
  EXPECT_GT(VLIBCFileGetKeys("/proc/self/status", nullptr, &h, ":"), 20);
  EXPECT_NE(VLIBCSzHashGetValue(h, "Name"), nullptr);
  EXPECT_NE(VLIBCSzHashGetValue(h, "nonvoluntary_ctxt_switches"), nullptr);  // the last line
  VLIBCSzHashFree(h);
}

TEST(FileGetKeys, Failures) {
  kvtest::TempDir dir;
  const std::string path = dir.write("f", "a=1\n");
  Hash h = make_hash({});
  // p only borrows from h: every case fails, so nothing replaces the hash and h still frees it.
  PVLIBSZHASH p = h.get();
  const struct {
    const char *what;
    const char *path;
    PVLIBSZHASH *hash;
    const char *sep;
    int err;
  } cases[] = {
      {"null path", nullptr, &p, "=", ERR_BAD_PARAMETER},
      {"null hash address", path.c_str(), nullptr, "=", ERR_BAD_PARAMETER},
      {"null separator", path.c_str(), &p, nullptr, ERR_BAD_PARAMETER},
      {"missing file", "/nonexistent/f", &p, "=", ERR_FILE_OPEN},
      {"directory", dir.path().c_str(), &p, "=", ERR_FILE_OPEN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCFileGetKeys(c.path, nullptr, c.hash, c.sep), -1);
    EXPECT_EQ(VLIBCErrGet(), c.err);
  }
}

TEST(FileSetKeys, Rewrites) {
  const struct {
    const char *what;
    std::string before;
    // set_left and remove_left are what stays in the caller's hashes: keys whose line was
    // rewritten or dropped are taken out, while appended keys, and the empty key that is never
    // written, stay in set.
    Pairs set, remove;
    // A null format writes key=value with a line feed and no quotes, as the cases show.
    const char *format;
    // Lines rewritten, dropped or appended; e.g. one replacement plus one append gives 2.
    int result;
    std::string after;
    Pairs set_left, remove_left;
  } cases[] = {
      {"replace in place, append the other", "x=0\na=1\ny=2\n", {{"a", "9"}, {"n", "new"}}, {},
       nullptr, 2, "x=0\na=9\ny=2\nn=new\n", {{"n", "new"}}, {}},
      {"later lines of a set key stay", "a=1\na=2\n", {{"a", "9"}}, {}, nullptr, 1,
       "a=9\na=2\n", {}, {}},
      {"first line of a removed key dropped", "a=1\nb=2\nb=3\n", {}, {{"b", ""}}, nullptr, 1,
       "a=1\nb=3\n", {}, {}},
      {"comments, blanks and keyless lines stay", "# a=1\n\n  \n;a=2\n=\n a = \"1\" \n",
       {{"a", "9"}}, {}, "%s=\"%s\"\n", 1, "# a=1\n\n  \n;a=2\n=\na=\"9\"\n", {}, {}},
      {"quoted key", "\"a\"=\"1\"\n", {{"a", "9"}}, {}, nullptr, 1, "a=9\n", {}, {}},
      {"no final line feed", "a=1", {{"b", "2"}}, {}, nullptr, 1, "a=1\nb=2\n", {{"b", "2"}}, {}},
      {"CRLF lines", "a=1\r\nb=2\r\n", {{"b", "3"}}, {}, nullptr, 1, "a=1\r\nb=3\n", {}, {}},
      {"empty key never appended", "", {{"", "x"}, {"k", "v"}}, {}, nullptr, 1, "k=v\n",
       {{"", "x"}, {"k", "v"}}, {}},
      // The line goes; the key, still to be set, is appended.
      {"remove before set", "a=1\nb=2\n", {{"a", "9"}}, {{"a", ""}}, nullptr, 2, "b=2\na=9\n",
       {{"a", "9"}}, {}},
  };
  kvtest::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("f", c.before);
    Hash set = make_hash(c.set);
    Hash remove = make_hash(c.remove);
    EXPECT_EQ(VLIBCFileSetKeys(path.c_str(), set.get(), remove.get(), c.format), c.result);
    EXPECT_EQ(vtest::read_file(path), c.after);
    EXPECT_EQ(contents(set.get()), c.set_left);
    EXPECT_EQ(contents(remove.get()), c.remove_left);
    // Only the target is left in the directory, so no temporary file remains.
    EXPECT_EQ(dir.entries(), 1u);
  }
}

TEST(FileSetKeys, CreatesMissingFileAndKeepsAttributes) {
  kvtest::TempDir dir;
  const std::string path = dir.file("new.conf");
  // A restrictive umask, yet the new file must come out 0644, so its mode does not depend on the
  // umask.
  const mode_t old_umask = ::umask(077);
  Hash set = make_hash({{"k", "v"}});
  EXPECT_EQ(VLIBCFileSetKeys(path.c_str(), set.get(), nullptr, nullptr), 1);
  ::umask(old_umask);
  EXPECT_EQ(vtest::read_file(path), "k=v\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_uid, ::geteuid());

  // A rewrite must keep this owner, group and setgid mode.
  ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(path.c_str(), 02640), 0);
  Hash set2 = make_hash({{"k", "w"}});
  EXPECT_EQ(VLIBCFileSetKeys(path.c_str(), set2.get(), nullptr, nullptr), 1);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02640u);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(vtest::read_file(path), "k=w\n");
}

// A failed rewrite leaves the file and the caller's hashes as they were.
TEST(FileSetKeys, FailureKeepsFileAndHashes) {
  kvtest::TempDir dir;
  // The file is over 200 bytes, well past the 16-byte size limit set below, so writing the
  // rewritten file must fail.
  const std::string content = "a=1\nb=2\n" + std::string(200, 'x') + "\n";
  const std::string path = dir.write("f", content);
  Hash set = make_hash({{"a", "9"}, {"n", "new"}});
  Hash remove = make_hash({{"b", ""}});
  // In a child, so the size limit does not affect the test process; SIGXFSZ is ignored there, so
  // the write fails with an error instead of the signal killing the child.
  const int got = kvtest::in_child({.file_size_limit = 16}, [&] {
    VLIBCErrSet(0);
    const int r = VLIBCFileSetKeys(path.c_str(), set.get(), remove.get(), nullptr);
    if (contents(set.get()) != Pairs{{"a", "9"}, {"n", "new"}}) return 1;
    if (contents(remove.get()) != Pairs{{"b", ""}}) return 2;
    // The error is shifted right by 8 on both sides so it can pass through the exit status, which
    // in_child limits to 0..255.
    return r == -1 ? VLIBCErrGet() >> 8 : 3;
  });
  EXPECT_EQ(got, ERR_FILE_WRITE >> 8);
  // The failed rewrite left the original bytes and no extra file in the directory.
  EXPECT_EQ(vtest::read_file(path), content);
  EXPECT_EQ(dir.entries(), 1u);

  VLIBCErrSet(0);
  // Neither a hash to set nor one to remove is a bad parameter.
  EXPECT_EQ(VLIBCFileSetKeys(path.c_str(), nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCFileSetKeys(dir.path().c_str(), set.get(), nullptr, nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
}

}  // namespace
