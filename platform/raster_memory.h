// The memory of rasters and dot pages, zeroed. Large ones are taken straight
// from the system, which gives them already zeroed, faulted in at once: from
// 512 KB on (a printer's page of dots, a colour raster of a big image) in
// whole huge pages where it allows them, in a few page faults instead of one
// per 4 KB page; from 128 KB on in plain pages. Small ones come from the heap.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace platform {

struct RasterMemory {
  static void* Take(std::size_t bytes);
  static void Give(void* p, std::size_t bytes);
};

template <typename T>
struct RasterAllocator {
  using value_type = T;
  RasterAllocator() = default;
  template <typename U>
  RasterAllocator(const RasterAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(RasterMemory::Take(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { RasterMemory::Give(p, n * sizeof(T)); }
  // New elements without a value are left as the memory holds them: Take
  // gives zeroed memory, so a resized raster is blank without a pass over it.
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const RasterAllocator<U>&) const {
    return true;
  }
};

}  // namespace platform
