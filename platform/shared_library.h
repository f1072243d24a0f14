// Calls into a library that is loaded at run time (dlopen) rather than linked,
// so that a run which never needs it does not load it.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace platform {

// Looks up `name` in a library opened with dlopen and sets `fn` to it; false
// (and `fn` null) when the library has no such symbol. The pointer's type
// comes from the library's own header, which keeps the calls type-checked.
template <typename F>
bool BindSymbol(void* handle, const char* name, F& fn) {
  fn = reinterpret_cast<F>(::dlsym(handle, name));
  return fn != nullptr;
}

// The calls of a library loaded once, or why it could not be: `problem` is
// empty when the library was opened and every symbol found.
template <typename Functions>
struct LoadedLibrary {
  Functions functions{};
  std::string problem;

  // Whether every call was found; why not into `why` when it is given.
  bool Available(std::string* why) const {
    if (why != nullptr) *why = problem;
    return problem.empty();
  }
  // The calls; std::runtime_error with the problem when they are missing.
  const Functions& Calls() const {
    if (!problem.empty()) throw std::runtime_error(problem);
    return functions;
  }
};

// Opens `soname` and lets `bindAll(bind, functions)` bind each call with
// `bind(fn, "symbol")`; the first symbol missing is the problem.
template <typename Functions, typename BindAll>
LoadedLibrary<Functions> LoadLibrary(const char* soname, BindAll bindAll) {
  LoadedLibrary<Functions> l;
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    l.problem = error != nullptr ? error : std::string(soname) + " cannot be loaded";
    return l;
  }
  const auto bind = [&](auto& fn, const char* symbol) {
    if (!BindSymbol(handle, symbol, fn) && l.problem.empty()) {
      l.problem = std::string(soname) + " has no " + symbol;
    }
  };
  bindAll(bind, l.functions);
  return l;
}

}  // namespace platform
