// Writing a whole file anew through the rewrite protocol.
#include "settings/internal/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vexa::settings {

bool replace_file(const char *path, std::string_view content, mode_t mode, const Where &where) {
  Rewrite rw;
  struct stat st{};
  const bool exists = ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
  const bool created = exists ? rw.create(path, st, where)
                              : rw.create(path, ::getuid(), ::getgid(), mode, where);
  return created && rw.write(content, where) && rw.commit(where);
}

}  // namespace vexa::settings
