// Preloaded into the program by the start-up test: a dlopen that refuses the
// math library, so that the program can be run as on a system where libm is
// not beside the C library (QUELMA3_REFUSE_LIBM=path: a name with a folder is
// refused, the bare name is still found) or is missing (=all).
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

extern "C" void* dlopen(const char* name, int flags) {
  const char* refuse = std::getenv("QUELMA3_REFUSE_LIBM");
  if (name != nullptr && refuse != nullptr && std::strstr(name, "libm.so") != nullptr) {
    const bool all = std::strcmp(refuse, "all") == 0;
    if (all || std::strchr(name, '/') != nullptr) return nullptr;
  }
  using Open = void* (*)(const char*, int);
  return reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"))(name, flags);
}
