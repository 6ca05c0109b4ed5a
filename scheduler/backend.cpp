// The backend registry.
#include "scheduler/internal/backend.h"

#include <array>
#include <mutex>

#include "corelib/internal/diag.h"

namespace vexa::sched {
namespace {

// Holds the registered backends in order; done is set only after every registration has succeeded.
struct Registry {
  std::array<Backend, kMaxBackends> slots{};
  std::size_t count = 0;
  bool done = false;
};

Registry &registry() {
  static Registry r;
  return r;
}

// Refuses a backend once the array is full or when its init hook returns nonzero; a backend
// without an init hook is added as it is.
bool add(Registry &r, const Backend &b) {
  if (r.count >= kMaxBackends) {
    VEXA_LOG("Too many backends");
    return false;
  }
  if (b.init && b.init(b.name) != 0) {
    VEXA_LOG("Backend init failed on backends %s.", b.id == VEXA_SCHED_BACKEND_SCHEDULE
                                                       ? "vexaschedule_init"
                                                       : "vexaautopower_init");
    return false;
  }
  r.slots[r.count++] = b;
  return true;
}

}  // namespace

std::span<const Backend> backends() {
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  Registry &r = registry();
  // On a failed registration done stays false, so the next call tries both registrations again
  // from an empty registry.
  if (!r.done) {
    if (add(r, vexaschedule_backend()) && add(r, vexaautopower_backend())) {
      r.done = true;
    } else {
      r.count = 0;  // a failing registration clears the registry
      return {};
    }
  }
  return {r.slots.data(), r.count};
}

}  // namespace vexa::sched
