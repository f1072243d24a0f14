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
#include <unistd.h>

#include <atomic>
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

void BindMathFunctions() {
  static const bool bound = [] {
    void* handle = ::dlopen(LIBM_SO, RTLD_LAZY | RTLD_LOCAL);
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
