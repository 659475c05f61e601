/*
 * Allocates and frees engine memory, with a countdown that can make one chosen request return
 * null.
 */
#include "engine/allocation.h"

#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace talvo {

namespace {
int failureCountdown = 0;
}

void* engineAllocate(std::size_t bytes) noexcept {
    // From 2, the first call passes and the second fails; the count then rests at 0, so later
    // calls go through.
    if (failureCountdown > 0 && --failureCountdown == 0)
        return nullptr;
#if defined(_WIN32)
    // The C runtime's malloc aligns to 8 bytes only in 32-bit processes.
    return _aligned_malloc(bytes == 0 ? 1 : bytes, kEngineAlignment);
#else
    return std::malloc(bytes == 0 ? 1 : bytes);
#endif
}

void engineFree(void* block) noexcept {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

void failEngineAllocationAfter(int countdown) noexcept {
    failureCountdown = countdown;
}

} // namespace talvo
