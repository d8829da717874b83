#include "support/heap_meter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define TD_HEAP_METER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TD_HEAP_METER_SANITIZER 1
#endif
#endif

#ifdef TD_HEAP_METER_SANITIZER
// The sanitizer allocator's interface; GCC's runtime has it, though only clang ships its
// header (sanitizer/allocator_interface.h).
extern "C" {
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*));
}
#else
#include <malloc.h>

#include <cstdlib>
#include <new>
#endif

namespace td::test {
namespace {

std::atomic<bool> gMeasuring{false};
// Bytes in use counted from start(), so blocks freed that were allocated before it make it
// go below zero: the peak is taken against zero.
std::atomic<std::int64_t> gInUse{0};
std::atomic<std::int64_t> gPeak{0};
std::atomic<std::size_t> gAllocations{0};

void countAllocation(std::size_t size) {
  if (!gMeasuring.load(std::memory_order_relaxed)) return;
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  const std::int64_t now =
      gInUse.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
      static_cast<std::int64_t>(size);
  std::int64_t peak = gPeak.load(std::memory_order_relaxed);
  while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void countRelease(std::size_t size) {
  if (!gMeasuring.load(std::memory_order_relaxed)) return;
  gInUse.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
}

#ifdef TD_HEAP_METER_SANITIZER
void onMalloc(const volatile void* block, std::size_t size) {
  (void)block;
  countAllocation(size);
}

void onFree(const volatile void* block) {
  if (block == nullptr || !gMeasuring.load(std::memory_order_relaxed)) return;
  countRelease(__sanitizer_get_allocated_size(block));
}

void installHooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  (void)installed;
}
#else
void installHooks() {}
#endif

}  // namespace

void HeapMeter::start() {
  installHooks();
  gInUse = 0;
  gPeak = 0;
  gAllocations = 0;
  gMeasuring = true;
}

HeapUse HeapMeter::stop() {
  gMeasuring = false;
  return HeapUse{static_cast<std::size_t>(gPeak.load()), gAllocations.load()};
}

}  // namespace td::test

#ifndef TD_HEAP_METER_SANITIZER
// Without the sanitizer's hooks the meter sees the heap through operator new and delete.
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  td::test::countAllocation(malloc_usable_size(block));
  return block;
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  td::test::countRelease(malloc_usable_size(block));
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}
#endif
