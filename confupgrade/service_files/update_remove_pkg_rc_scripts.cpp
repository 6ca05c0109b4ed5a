// Start scripts of packages that now live in /var/packages go.
#include <glob.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"

int UpdateRemovePkgRcScripts(void) try {
  char pattern[1024];
  std::snprintf(pattern, sizeof pattern, "%s/*.sh", "/usr/local/etc/rc.d");
  glob_t g{};
  const int r = ::glob(pattern, GLOB_ERR, nullptr, &g);
  // No script is nothing to do; a listing that failed is a failure.
  if (r == GLOB_NOMATCH) return 0;
  int result = r == 0 ? 0 : -1;
  for (size_t i = 0; i < g.gl_pathc; ++i) {
    std::string script = g.gl_pathv[i];
    char pkg[4096];
    std::snprintf(pkg, sizeof pkg, "/var/packages/%s", ::basename(script.data()));
    const size_t len = std::strlen(pkg);
    if (len > 3) pkg[len - 3] = '\0';
    struct stat st {};
    if (::stat(pkg, &st) == 0 && ::unlink(g.gl_pathv[i]) != 0) {
      VEXA_LOG("Failed to remove %s", g.gl_pathv[i]);
      result = -1;
    }
  }
  ::globfree(&g);
  return result;
} VEXA_ENTRY_CATCH(-1)
