// Interposes the C allocator for the whole process: the executable's definitions win over the C
// library's, also for calls made inside a plug-in loaded later. Sanitizer builds have their own
// allocator and keep it.
#include "tests/torture/alloc_count.h"

#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)

long allocationsSoFar() { return 0; }
void enterAllocationWindow(int) {}
bool allocationCountingAvailable() { return false; }

#else

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {
thread_local long allocations = 0;
thread_local int windowDepth = 0;
bool trapping = std::getenv("TALVO_TRAP_ALLOCATION") != nullptr;

void noteAllocation() {
    ++allocations;
    if (windowDepth > 0 && trapping)
        std::abort();
}
} // namespace

void enterAllocationWindow(int step) { windowDepth += step; }

extern "C" {
void* malloc(std::size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
    noteAllocation();
    return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    noteAllocation();
    *result = __libc_memalign(alignment, size);
    return *result ? 0 : 12; // ENOMEM
}
}

long allocationsSoFar() { return allocations; }
bool allocationCountingAvailable() { return true; }

#endif
