// Key-value files against hand-written floors doing only what the job needs.
//
//   set: VLIBCFileSetKeyValue on a 200-line settings file, against a floor
//        that reads the file, makes the new content and does exactly the
//        system calls of a safe rewrite (open, fstat, read, close, mkstemp,
//        write, fsync, fchown, fchmod, close, rename).
//   get: VLIBCFileGetKeyValue of the last key of a 2,000-line file, against a
//        minimal C scanner (fopen, fgets, compare "key=", fclose).
//
// The files live in a temporary directory under $TMPDIR (or /tmp), removed
// at the end. The set figure is measured a second time on /dev/shm: on a
// memory file system fsync costs nothing, so that figure shows the code's
// own overhead instead of the disk's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <vlibc/keyvalue.h>

namespace {

// A private directory under `parent`, removed with its files at exit.
class BenchDir {
 public:
  explicit BenchDir(std::string parent) {
    std::string tmpl = parent + "/kvbench.XXXXXX";
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~BenchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

const std::string &disk_dir() {
  const char *t = std::getenv("TMPDIR");
  static BenchDir dir(t && *t ? t : "/tmp");
  return dir.path();
}

const std::string &memory_dir() {
  static BenchDir dir("/dev/shm");
  return dir.path();
}

std::string make_file(const std::string &dir, const char *name, int lines) {
  const std::string path = dir + "/" + name;
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "key" + std::to_string(i) + "=\"value number " + std::to_string(i) + "\"\n";
  }
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) std::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

// ---- set ------------------------------------------------------------------

// The least a safe rewrite of one "key=value" line can do.
int floor_set(const char *path, const char *key, const char *value) {
  static char in[1 << 16], out[1 << 16];
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  const ssize_t n = ::read(fd, in, sizeof in);
  ::close(fd);
  if (n < 0) return -1;

  const std::size_t klen = std::strlen(key);
  std::size_t olen = 0;
  bool done = false;
  for (const char *p = in, *end = in + n; p < end;) {
    const char *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char *le = nl ? nl + 1 : end;
    if (!done && static_cast<std::size_t>(le - p) > klen && std::memcmp(p, key, klen) == 0 &&
        p[klen] == '=') {
      olen += static_cast<std::size_t>(
          std::snprintf(out + olen, sizeof out - olen, "%s=\"%s\"\n", key, value));
      done = true;
    } else {
      std::memcpy(out + olen, p, static_cast<std::size_t>(le - p));
      olen += static_cast<std::size_t>(le - p);
    }
    p = le;
  }

  char tmp[4096];
  std::snprintf(tmp, sizeof tmp, "%s.XXXXXX", path);
  int t = ::mkostemp(tmp, O_CLOEXEC);
  if (t < 0) return -1;
  if (::write(t, out, olen) != static_cast<ssize_t>(olen) || ::fsync(t) != 0 ||
      ::fchown(t, st.st_uid, st.st_gid) != 0 || ::fchmod(t, st.st_mode & 07777) != 0 ||
      ::close(t) != 0 || ::rename(tmp, path) != 0) {
    ::unlink(tmp);
    return -1;
  }
  return 1;
}

template <const std::string &(*Dir)()>
void SetFloor(benchmark::State &state) {
  if (Dir().empty()) return state.SkipWithError("no directory");
  const std::string path = make_file(Dir(), "set-floor.conf", 200);
  bool flip = false;
  for (auto _ : state) {
    if (floor_set(path.c_str(), "key100", (flip = !flip) ? "a" : "bb") != 1) {
      state.SkipWithError("floor failed");
    }
  }
}

template <const std::string &(*Dir)()>
void SetOurs(benchmark::State &state) {
  if (Dir().empty()) return state.SkipWithError("no directory");
  const std::string path = make_file(Dir(), "set.conf", 200);
  bool flip = false;
  for (auto _ : state) {
    if (VLIBCFileSetKeyValue(path.c_str(), "key100", (flip = !flip) ? "a" : "bb",
                             "%s=\"%s\"\n") != 1) {
      state.SkipWithError("VLIBCFileSetKeyValue failed");
    }
  }
}

// ---- get ------------------------------------------------------------------

// A minimal C scanner: first line that starts with "key=".
int floor_get(const char *path, const char *key, char *value, std::size_t size) {
  FILE *f = std::fopen(path, "re");
  if (!f) return -1;
  const std::size_t klen = std::strlen(key);
  char line[4096];
  int r = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, klen) == 0 && line[klen] == '=') {
      const char *v = line + klen + 1;
      std::size_t len = std::strcspn(v, "\n");
      if (len + 1 > size) break;
      std::memcpy(value, v, len);
      value[len] = '\0';
      r = static_cast<int>(len) + 1;
      break;
    }
  }
  std::fclose(f);
  return r;
}

void GetFloor(benchmark::State &state) {
  const std::string path = make_file(disk_dir(), "get.conf", 2000);
  char value[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(floor_get(path.c_str(), "key1999", value, sizeof value));
  }
}

void GetOurs(benchmark::State &state) {
  const std::string path = make_file(disk_dir(), "get.conf", 2000);
  char value[256];
  for (auto _ : state) {
    if (VLIBCFileGetKeyValue(path.c_str(), "key1999", value, sizeof value, 0) <= 0) {
      state.SkipWithError("VLIBCFileGetKeyValue failed");
    }
  }
}

}  // namespace

BENCHMARK(SetOurs<disk_dir>)->Name("KvFile/set_200_lines/ours");
BENCHMARK(SetFloor<disk_dir>)->Name("KvFile/set_200_lines/baseline");
BENCHMARK(SetOurs<memory_dir>)->Name("KvFile/set_200_lines_memfs/ours");
BENCHMARK(SetFloor<memory_dir>)->Name("KvFile/set_200_lines_memfs/baseline");
BENCHMARK(GetOurs)->Name("KvFile/get_last_of_2000/ours");
BENCHMARK(GetFloor)->Name("KvFile/get_last_of_2000/baseline");

BENCHMARK_MAIN();
