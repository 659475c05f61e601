// The executable's definitions win over the C library's, also for calls made inside a plug-in
// file loaded later.
#include "tests/support/allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

// The address and thread sanitizers own malloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TALVO_COUNTING_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test sits in an inner #if because a compiler without __has_feature could not parse
// the call.
#define TALVO_COUNTING_ALLOCATOR 0
#endif
#endif
#if !defined(TALVO_COUNTING_ALLOCATOR) && !defined(__GLIBC__)
// The __libc_ functions that the replacements forward to are glibc's.
#define TALVO_COUNTING_ALLOCATOR 0
#endif
#ifndef TALVO_COUNTING_ALLOCATOR
#define TALVO_COUNTING_ALLOCATOR 1
#endif

namespace test_support {

#if !TALVO_COUNTING_ALLOCATOR

bool allocationCountingAvailable() {
    return false;
}
long allocationsSoFar() {
    return 0;
}
long processAllocationsSoFar() {
    return 0;
}
void enterAllocationWindow(int) {}

#else

namespace {
// Constant-initialised, so allocations made before any constructor has run are already counted.
std::atomic<long> processAllocations{0};
thread_local long threadAllocations = 0;
thread_local int windowDepth = 0;
// Read once at start-up; until then it is false, so early allocations cannot trap.
const bool trapping = std::getenv("TALVO_TRAP_ALLOCATION") != nullptr;
} // namespace

// Runs inside malloc, so it must not allocate itself or it would recurse. It counts requests
// before they are served, including those that then fail.
void noteAllocation() {
    processAllocations.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocations;
    if (windowDepth > 0 && trapping)
        std::abort();
}

bool allocationCountingAvailable() {
    return true;
}
long allocationsSoFar() {
    return threadAllocations;
}
long processAllocationsSoFar() {
    return processAllocations.load();
}
// Takes 1 to open and -1 to close, so windows can nest: after two opens and one close the depth is
// 1 and the trap still holds.
void enterAllocationWindow(int step) {
    windowDepth += step;
}

#endif

} // namespace test_support

#if TALVO_COUNTING_ALLOCATOR
extern "C" {
// The C library's own entry points; calling malloc from the replacement would only call itself.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) {
    test_support::noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    test_support::noteAllocation();
    return __libc_calloc(count, size);
}
// Each call counts as one allocation, even when the block shrinks or stays in place.
void* realloc(void* block, std::size_t size) {
    test_support::noteAllocation();
    return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    test_support::noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    test_support::noteAllocation();
    return __libc_memalign(alignment, size);
}
// Reports failure by its return value and then leaves *result untouched.
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    test_support::noteAllocation();
    void* block = __libc_memalign(alignment, size);
    if (!block)
        return 12; // ENOMEM
    *result = block;
    return 0;
}
// Not counted, so the totals never go down.
void free(void* block) {
    __libc_free(block);
}
}
#endif
