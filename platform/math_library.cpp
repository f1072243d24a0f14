#include "platform/math_library.h"

#ifdef QUELMA3_MATH_ON_DEMAND

// Mapping and relocating libm at every start costs about a tenth of a
// millisecond, more than all the rest that `quelma3 --help` adds to starting
// a process, and the help never computes. So the program is linked without
// libm: each function that the program, the C++ runtime and the PNG library
// linked into it take from libm is defined here under its own name, and the
// first call of any of them loads libm and binds them all (the program loads
// it at once for anything but the help and the version). Later calls go
// through a pointer to libm's own function, as a call through the procedure
// linkage table does, so the results are libm's, bit for bit.
//
// A function missing from the list makes the link take libm again, which the
// start-up test reports.

#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// The type, name, parameters and arguments of every function taken from libm.
#define QUELMA3_MATH_FUNCTIONS(X)                \
  X(double, erfc, (double x), (x))               \
  X(double, exp, (double x), (x))                \
  X(double, expm1, (double x), (x))              \
  X(int, fegetround, (), ())                     \
  X(int, fesetround, (int mode), (mode))         \
  X(double, floor, (double x), (x))              \
  X(double, frexp, (double x, int* e), (x, e))   \
  X(double, log, (double x), (x))                \
  X(double, log10, (double x), (x))              \
  X(double, log1p, (double x), (x))              \
  X(long, lround, (double x), (x))               \
  X(double, modf, (double x, double* i), (x, i)) \
  X(double, pow, (double x, double y), (x, y))   \
  X(double, round, (double x), (x))              \
  X(double, sqrt, (double x), (x))

namespace platform {

namespace {

void BindMathFunctions();

// For each function: a pointer that first leads to a stand-in, which binds
// every pointer to libm and then makes the call.
#define QUELMA3_POINTER(type, name, params, args)               \
  type First_##name params noexcept;                            \
  std::atomic<type(*) params> name##_in_libm{First_##name};     \
  type First_##name params noexcept {                           \
    BindMathFunctions();                                        \
    return name##_in_libm.load(std::memory_order_acquire) args; \
  }
QUELMA3_MATH_FUNCTIONS(QUELMA3_POINTER)
#undef QUELMA3_POINTER

[[noreturn]] void CannotLoad(const char* why) {
  const char* parts[] = {"quelma3: cannot load the math library: ", why, "\n"};
  for (const char* part : parts) {
    if (::write(2, part, std::strlen(part)) < 0) break;
  }
  ::_exit(127);
}

// The libm that the dynamic loader would have given the program linked with
// it: the one already loaded (by LD_PRELOAD), or else the one in the folder
// the C library was loaded from, where glibc keeps the two. Named by its path,
// it is opened without the loader's cache of library folders, which the
// loader has closed by the time the program runs; opening that again is a
// fifth of what loading libm costs. Where LD_LIBRARY_PATH changes the
// loader's search, only that search finds what the loader would (nullptr:
// the caller opens libm by its name).
void* OpenAsTheLoaderWould() {
  if (std::getenv("LD_LIBRARY_PATH") != nullptr) return nullptr;
  struct Found {
    char path[4096];
    bool found = false;
  } found;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        Found& f = *static_cast<Found*>(data);
        const char* slash = std::strrchr(info->dlpi_name, '/');
        if (slash == nullptr) return 0;
        if (std::strcmp(slash + 1, LIBM_SO) == 0) {
          const std::size_t length = std::strlen(info->dlpi_name) + 1;
          if (length > sizeof(f.path)) return 0;
          std::memcpy(f.path, info->dlpi_name, length);
          f.found = true;
          return 1;
        }
        if (f.found || std::strcmp(slash + 1, LIBC_SO) != 0) return 0;
        const std::size_t folder = static_cast<std::size_t>(slash - info->dlpi_name) + 1;
        if (folder + sizeof(LIBM_SO) > sizeof(f.path)) return 0;
        std::memcpy(f.path, info->dlpi_name, folder);
        std::memcpy(f.path + folder, LIBM_SO, sizeof(LIBM_SO));
        f.found = true;
        return 0;  // a libm loaded after the C library still comes first
      },
      &found);
  return found.found ? ::dlopen(found.path, RTLD_LAZY | RTLD_LOCAL) : nullptr;
}

void BindMathFunctions() {
  static const bool bound = [] {
    void* handle = OpenAsTheLoaderWould();
    if (handle == nullptr) handle = ::dlopen(LIBM_SO, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      CannotLoad(error != nullptr ? error : LIBM_SO);
    }
#define QUELMA3_BIND(type, name, params, args)                                                \
  {                                                                                           \
    void* found = ::dlsym(handle, #name);                                                     \
    if (found == nullptr) CannotLoad(LIBM_SO " has no " #name);                               \
    name##_in_libm.store(reinterpret_cast<type(*) params>(found), std::memory_order_release); \
  }
    QUELMA3_MATH_FUNCTIONS(QUELMA3_BIND)
#undef QUELMA3_BIND
    return true;
  }();
  static_cast<void>(bound);
}

}  // namespace

void LoadMathLibrary() {
  BindMathFunctions();
}

}  // namespace platform

// The program's own definitions of libm's functions. A program exports a
// definition only where a library it is linked with has one too: libc's
// frexp and modf. A library loaded later binds those two to these, which
// lead to libm's own, and the others to libm itself.
#define QUELMA3_DEFINITION(type, name, params, args)                      \
  extern "C" type name params noexcept {                                  \
    return platform::name##_in_libm.load(std::memory_order_acquire) args; \
  }
QUELMA3_MATH_FUNCTIONS(QUELMA3_DEFINITION)
#undef QUELMA3_DEFINITION

#else

namespace platform {

// libm is linked into the program, and loaded with it.
void LoadMathLibrary() {}

}  // namespace platform

#endif
