#include "platform/heap.h"

#include <sys/resource.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/heap.h>
#endif

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

namespace platform {
namespace {

// The testing hooks are the only state here. Callers on several threads (the
// library's handles) may ask at once, so the hooks are read under a lock.
std::mutex testing_mutex;
std::size_t testing_limit = 0;
std::vector<std::size_t> testing_answers;  // the next answers, the first at the back

// Memory available to the process: the smaller of the address-space limit and
// what the system reports as available.
std::size_t QueryAvailable() {
#ifdef __EMSCRIPTEN__
  // A WebAssembly module has no /proc: what its memory may still grow to.
  const std::size_t most = emscripten_get_heap_max();
  const auto used = reinterpret_cast<std::uintptr_t>(sbrk(0));
  return most > used ? most - used : 0;
#else
  std::size_t available = SIZE_MAX;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    available = static_cast<std::size_t>(limit.rlim_cur);
  }
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::size_t kb = 0;
  std::string unit;
  while (meminfo >> key >> kb >> unit) {
    if (key == "MemAvailable:") {
      const std::size_t bytes = kb * 1024;
      if (bytes < available) available = bytes;
      break;
    }
  }
  if (available == SIZE_MAX) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) available = static_cast<std::size_t>(pages) * size;
  }
  return available;
#endif
}

}  // namespace

std::size_t LargestFreeBlock() {
  {
    const std::lock_guard<std::mutex> lock(testing_mutex);
    if (!testing_answers.empty()) {
      const std::size_t answer = testing_answers.back();
      testing_answers.pop_back();
      return answer;
    }
    if (testing_limit != 0) return testing_limit;
  }
  return QueryAvailable();
}

void SetLargestFreeBlockForTesting(std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(testing_mutex);
  testing_limit = bytes;
}

void SetLargestFreeBlockAnswersForTesting(std::vector<std::size_t> answers) {
  const std::lock_guard<std::mutex> lock(testing_mutex);
  testing_answers.assign(answers.rbegin(), answers.rend());
}

}  // namespace platform
