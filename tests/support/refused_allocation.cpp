/*
 * Replaces the global operator new and delete with forms over malloc and free, and lets a test
 * make chosen allocations fail. refuseNothrowAllocations stores a size and a count in two atomics;
 * the single-object nothrow new then answers null on an exact size match until the count is used
 * up. The throwing and array forms never look at that state.
 */
#include "tests/support/refused_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> refusedSize{0};
std::atomic<int> refusals{0};

// malloc(0) may answer null, which the callers would take for exhausted memory, so zero bytes
// become one.
void* allocate(std::size_t size) {
    return std::malloc(size ? size : 1);
}

} // namespace

namespace test_support {

void refuseNothrowAllocations(std::size_t size, int count) {
    refusedSize.store(size);
    // A size of 0 also cancels refusals still pending.
    refusals.store(size ? count : 0);
}

int refusalsLeft() {
    return refusals.load();
}

} // namespace test_support

void* operator new(std::size_t size) {
    if (void* block = allocate(size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (size == refusedSize.load() && refusals.load() > 0) {
        refusals.fetch_sub(1);
        return nullptr;
    }
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
