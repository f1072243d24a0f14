// Calls into a library that is loaded at run time (dlopen) rather than linked,
// so that a run which never needs it does not load it.
#pragma once

#include <dlfcn.h>

namespace platform {

// Looks up `name` in a library opened with dlopen and sets `fn` to it; false
// (and `fn` null) when the library has no such symbol. The pointer's type
// comes from the library's own header, which keeps the calls type-checked.
template <typename F>
bool BindSymbol(void* handle, const char* name, F& fn) {
  fn = reinterpret_cast<F>(::dlsym(handle, name));
  return fn != nullptr;
}

}  // namespace platform
