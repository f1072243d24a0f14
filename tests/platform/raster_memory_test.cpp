#include "platform/raster_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using platform::RasterMemory;

// Whether every byte of the block is 0.
bool AllZero(const void* p, std::size_t bytes) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < bytes; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

TEST(RasterMemory, EverySizeComesZeroedWholeAndAgainAfterItWasWrittenAndGivenBack) {
  // From the heap, in plain pages, in huge pages and over several of them;
  // sizes not a multiple of any page. The callers rely on the zeroes: a new
  // raster's pixels are never written before it is drawn on.
  const std::size_t sizes[] = {1,        4095,           (1u << 17) - 1, 1u << 17,
                               300'000,  (1u << 19) - 1, 1u << 19,       844'800,
                               1u << 21, (5u << 20) + 77};
  for (const std::size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    for (int round = 0; round < 2; ++round) {
      void* p = RasterMemory::Take(bytes);
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(AllZero(p, bytes));
      std::memset(p, 0xA5, bytes);  // the whole length is writable
      RasterMemory::Give(p, bytes);
    }
  }
  RasterMemory::Give(nullptr, 1u << 20);  // nothing to give back
}

// The process's address space in bytes, read without taking memory.
std::size_t AddressSpaceBytes() {
  char text[8192];
  const int fd = open("/proc/self/status", O_RDONLY);
  if (fd < 0) return 0;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  const char* at = std::strstr(text, "VmSize:");
  if (at == nullptr) return 0;
  return static_cast<std::size_t>(std::strtoull(at + 7, nullptr, 10)) * 1024;
}

TEST(RasterMemory, APageIsTakenWhereTheAddressSpaceHasRoomForItButNotForAHugePageMore) {
  // A page of dots of 1 MB is mapped as 2 MB of huge pages; aligning them
  // takes another 2 MB of address space for a moment. With room for 3 MB
  // more the page must still be had, and given back whole.
  constexpr std::size_t kPage = std::size_t{1} << 20;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::size_t now = AddressSpaceBytes();
    rlimit limit{};
    if (now == 0 || getrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    limit.rlim_cur = now + (std::size_t{3} << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    void* p = nullptr;
    try {
      p = RasterMemory::Take(kPage);
    } catch (const std::bad_alloc&) {
      _exit(1);
    }
    if (!AllZero(p, kPage)) _exit(2);
    std::memset(p, 1, kPage);
    RasterMemory::Give(p, kPage);
    // Given back: the same again fits in the same room.
    try {
      p = RasterMemory::Take(kPage);
    } catch (const std::bad_alloc&) {
      _exit(4);
    }
    RasterMemory::Give(p, kPage);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: refused, 2: not zeroed, 3: no limit could be set, 4: not given back";
}

}  // namespace
