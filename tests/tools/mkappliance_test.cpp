// An appliance of tools/mkappliance is a whole previous system: the four
// start-up events of the next system (`updater -c EVENT -p
// /etc/VERSION.previous`) find every file their migrations read and succeed,
// on every model.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "corelib/internal/shell_quote.h"
#include "sandbox/read_file.h"
#include "sandbox/sandbox.h"
#include "tests/updater/seccomp_errno.h"

namespace {

namespace fs = std::filesystem;

TEST(Mkappliance, StartUpEventsSucceedOnEveryModel) {
  std::string base = std::string(::getenv("TMPDIR") ? ::getenv("TMPDIR") : "/tmp") +
                     "/vexa-mkappliance.XXXXXX";
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  const fs::path dir = base;
  for (const char *model : {"standard", "junior", "bootdev"}) {
    SCOPED_TRACE(model);
    const fs::path app = dir / model;
    const std::string cmd = vexa::shell_quote(vtest::source_dir() + "/tools/mkappliance") +
                            " --out " + vexa::shell_quote(app.string()) + " --model " + model +
                            " --build 2000 >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(vtest::read_file(app / "root/etc/VERSION.previous"),
              vtest::read_file(app / "root/etc.defaults/VERSION"));

    vtest::Sandbox sb;
    sb.copy_tree_in((app / "root").string(), "/");
    sb.copy_in(vtest::build_dir() + "/updater/updater", "/usr/sbin/updater");
    updtest::install_seccomp_errno(sb);
    for (const char *event : {"before_network_start", "before_space_assemble",
                              "before_scemd_start", "before_service_start"}) {
      // The kernel's time zone is answered outside the updater.
      vtest::RunResult r = sb.run({"/usr/bin/seccomp_errno", std::to_string(SYS_settimeofday), "any",
                                   "0", "/usr/sbin/updater", "-c", event, "-p",
                                   "/etc/VERSION.previous"});
      EXPECT_EQ(r.status, 0) << event << ": " << r.err;
      EXPECT_EQ(r.err, "") << event;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
