// The shell command that starts a built program on the host: its quoted
// path, after the emulator in a cross build.
#pragma once

#include <string>

#include "corelib/internal/shell_quote.h"
#include "sandbox/sandbox.h"

namespace vtest {

inline std::string program_command(const std::string &program) {
  const std::string emu = emulator();
  return (emu.empty() ? "" : vexa::shell_quote(emu) + " ") + vexa::shell_quote(program);
}

}  // namespace vtest
