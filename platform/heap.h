// The query for the largest block of memory the program may take. Screens ask
// it before they take a large block, so that a shortage gives a message instead
// of a failure half-way. Tests lower the limit to reach those messages.
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

// The largest block the program may take now, in bytes.
std::size_t LargestFreeBlock();

// Sets the value LargestFreeBlock reports (for tests); 0 restores the real query.
void SetLargestFreeBlockForTesting(std::size_t bytes);

// Sets the answers of the next queries, one per query in order (for tests of
// a shortage that starts part-way through a run); after the last, the value
// of SetLargestFreeBlockForTesting applies again.
void SetLargestFreeBlockAnswersForTesting(std::vector<std::size_t> answers);

}  // namespace platform
