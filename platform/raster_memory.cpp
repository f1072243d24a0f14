#include "platform/raster_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// Memory from this size on is mapped from the system, which zeroes it.
constexpr std::size_t kMapped = std::size_t{1} << 17;
// From this size on (a printer's page of dots, 844 KB at 300 dpi) it is
// mapped in whole huge pages: the system zeroes a huge page in one fault for
// less than it takes to fault in and account for the small pages of a
// quarter of one.
constexpr std::size_t kHugeFrom = std::size_t{1} << 19;
constexpr std::size_t kHugePage = std::size_t{1} << 21;
constexpr std::size_t kSmallPage = 4096;

std::size_t MappedLength(std::size_t bytes) {
  const std::size_t unit = bytes >= kHugeFrom ? kHugePage : kSmallPage;
  return (bytes + unit - 1) / unit * unit;
}

// Faults the pages in at once, as written: one call instead of a read fault
// and then a write fault on every page.
void Populate(void* p, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
  if (madvise(p, length, MADV_POPULATE_WRITE) == 0) return;
#endif
  auto* bytes = static_cast<volatile unsigned char*>(p);
  for (std::size_t at = 0; at < length; at += kSmallPage) bytes[at] = 0;
}

// A mapping of `length` bytes (whole huge pages) that starts on a huge page,
// marked for huge pages, or nullptr where the system will not map it. A huge
// page more than needed is mapped, so that an aligned part can be kept and
// the rest given back.
void* MapHugeAligned(std::size_t length) {
  void* map =
      mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(map, aligned - start);
  const std::uintptr_t end = start + length + kHugePage;
  if (end > aligned + length)
    munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
  void* const kept = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(kept, length, MADV_HUGEPAGE);
#endif
  return kept;
}

}  // namespace

void* RasterMemory::Take(std::size_t bytes) {
  if (bytes < kMapped) return std::memset(::operator new(bytes), 0, bytes);
  const std::size_t length = MappedLength(bytes);
  if (bytes < kHugeFrom) {
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    return map;
  }
  void* kept = MapHugeAligned(length);
  if (kept == nullptr) {
    // No room for the extra huge page (a limit on the address space): the
    // same length mapped where it falls, which Give releases alike.
    kept = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (kept == MAP_FAILED) throw std::bad_alloc();
  }
  // Only the pages asked for: where the system gives huge pages the first
  // fault takes the whole one, and where it does not the rest stay untouched.
  Populate(kept, (bytes + kSmallPage - 1) / kSmallPage * kSmallPage);
  return kept;
}

void RasterMemory::Give(void* p, std::size_t bytes) {
  if (p == nullptr) return;
  if (bytes < kMapped) {
    ::operator delete(p);
    return;
  }
  munmap(p, MappedLength(bytes));
}

}  // namespace platform
