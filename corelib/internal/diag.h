// Internal helpers for recording failures and writing diagnostic lines.
// Header-only so that every program and library of the system (static or
// shared core library) uses the same line shapes without exporting anything.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>
#include <syslog.h>

#include <vlibc/error.h>

namespace vexa::diag {

// Text shown where the error state names no source file.
inline constexpr const char *kNoFile = "";

inline const char *err_file() {
  const char *f = VLIBCErrGetFile();
  return f ? f : kNoFile;
}

enum class State { kWithout, kWith };

// syslog(prio, "%s:%d <text>") with the text cut at 1023 bytes, followed by
// "[0x%04X %s:%d]" of the current error state with State::kWith.
[[gnu::format(printf, 5, 6)]] inline void log_line(int prio, State state, const char *file,
                                                  int line, const char *fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (state == State::kWith) {
    syslog(prio, "%s:%d %s[0x%04X %s:%d]", file, line, text, VLIBCErrGet(), err_file(),
           VLIBCErrGetLine());
  } else {
    syslog(prio, "%s:%d %s", file, line, text);
  }
}

inline void log_bad_arg(const char *file, int line, const char *cond, long long value) {
  syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", file, line, cond,
         static_cast<int>(value));
}

template <typename T> long long arg_value(T v) {
  if constexpr (std::is_pointer_v<T>) {
    return v ? static_cast<long long>(reinterpret_cast<std::intptr_t>(v)) : 0;
  } else {
    return static_cast<long long>(v);
  }
}

// The one guard of the C boundary: no exception leaves an exported operation.
// Every library of the system (core, platform, boot media, scheduler,
// settings, configuration upgrade, driver) guards each exported operation
// that may allocate with it, in one of two equivalent forms:
//
//   extern "C" int VLIBCExec(...) { return VEXA_ENTRY(-1, [&] { return exec(...); }); }
//
//   extern "C" int VEXASchedTaskSave(PVEXA_SCHED_TASK pTask) try {
//     ...                                     // the body as it is
//   } VEXA_ENTRY_CATCH(-1)
//
// A failed allocation (std::bad_alloc) records ERR_OUT_OF_MEMORY with the
// operation's source unit and line and returns `fail`; anything else thrown
// (a length or format error of the standard library) records ERR_GENERAL and
// returns `fail` too, so a C caller always gets the operation's failure result.
template <class R> R caught(R fail, const char *file, int line) noexcept {
  try {
    throw;
  } catch (const std::bad_alloc &) {
    VLIBCErrSetEx(ERR_OUT_OF_MEMORY, file, line);
  } catch (...) {
    VLIBCErrSetEx(ERR_GENERAL, file, line);
  }
  return fail;
}

template <class R, class Body>
R entry(R fail, const char *file, int line, Body &&body) noexcept {
  try {
    return body();
  } catch (...) {
    return caught(fail, file, line);
  }
}

}  // namespace vexa::diag

// Runs an exported operation's body (a lambda) through vexa::diag::entry:
//   extern "C" int VLIBCExec(...) { return VEXA_ENTRY(-1, [&] { return exec(...); }); }
#define VEXA_ENTRY(fail, ...) ::vexa::diag::entry((fail), __FILE_NAME__, __LINE__, __VA_ARGS__)
// The same guard as the handler of a function-try-block around the whole
// body (the body keeps its text, __func__ included):
//   extern "C" int F(...) try { ... } VEXA_ENTRY_CATCH(-1)
#define VEXA_ENTRY_CATCH(fail) \
  catch (...) {                \
    return ::vexa::diag::caught((fail), __FILE_NAME__, __LINE__); \
  }

// Records `code` with this source file and line.
#define VEXA_ERR(code) VLIBCErrSetEx((code), __FILE_NAME__, __LINE__)

// "<file>:<line> text[0x%04X file:line]" at error priority.
#define VEXA_LOG_STATE(...) \
  ::vexa::diag::log_line(LOG_ERR, ::vexa::diag::State::kWith, __FILE_NAME__, __LINE__, __VA_ARGS__)
// "<file>:<line> text" at error priority.
#define VEXA_LOG(...) \
  ::vexa::diag::log_line(LOG_ERR, ::vexa::diag::State::kWithout, __FILE_NAME__, __LINE__, \
                         __VA_ARGS__)

// "<file>:<line>(<op>) text" at error priority, with `op` the operation's
// name and `fmt` a string literal (the lines of the flash steps):
//   VEXA_LOG_OP("UPDTCopyFile", "open [%s] error: (%d) %s.", path, errno, strerror(errno));
#define VEXA_LOG_OP(op, fmt, ...) \
  syslog(LOG_ERR, "%s:%d(%s) " fmt, __FILE_NAME__, __LINE__, (op) __VA_OPT__(, ) __VA_ARGS__)
// "<op>(<line>): text" at error priority, `fmt` a string literal:
//   VEXA_LOG_AT("UPDTDoPatch", "fail to resize");
#define VEXA_LOG_AT(op, fmt, ...) \
  syslog(LOG_ERR, "%s(%d): " fmt, (op), __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Short argument check: records ERR_BAD_PARAMETER and returns `ret`.
#define VEXA_CHECK(cond, ret)               \
  do {                                      \
    if (!(cond)) {                          \
      VEXA_ERR(ERR_BAD_PARAMETER);          \
      return ret;                           \
    }                                       \
  } while (0)

// Logged argument check with the condition text given as written in C
// (for example "((void *)0) != szFile"), printing `arg` as a signed decimal.
#define VEXA_CHECK_LOG_TEXT(cond, text, arg, ret)                                   \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      ::vexa::diag::log_bad_arg(__FILE_NAME__, __LINE__, text,                      \
                                ::vexa::diag::arg_value(arg));                      \
      VEXA_ERR(ERR_BAD_PARAMETER);                                                  \
      return ret;                                                                   \
    }                                                                               \
  } while (0)

// Logged check that a pointer argument is set: "((void *)0) != p".
#define VEXA_CHECK_PTR_LOG(p, ret) VEXA_CHECK_LOG_TEXT((p) != nullptr, "((void *)0) != " #p, p, ret)
// Logged check of any other condition, its text taken as written: "0 < cbValue".
#define VEXA_CHECK_LOG(cond, arg, ret) VEXA_CHECK_LOG_TEXT(cond, #cond, arg, ret)
