#pragma once

#include <cstddef>

namespace td::test {

// What the heap did between HeapMeter::start() and stop().
struct HeapUse {
  std::size_t peakBytes = 0;    // the most bytes in use at once, above those in use at start
  std::size_t allocations = 0;  // how many blocks were allocated
};

// Measures the heap of this process over a stretch of work, for tests and benchmarks that
// show memory and work growing with their input instead of timing it. Under AddressSanitizer
// it reads the sanitizer allocator's hooks (every malloc and operator new); in a plain build
// it counts operator new and delete, which this file replaces. One meter runs at a time, and
// the work it measures should run on the calling thread alone.
class HeapMeter {
 public:
  void start();
  HeapUse stop();
};

}  // namespace td::test
