#include "engine/allocation.h"

#include <cstdlib>

namespace talvo {

namespace {
int failureCountdown = 0;
}

void* engineAllocate(std::size_t bytes) noexcept {
    if (failureCountdown > 0 && --failureCountdown == 0)
        return nullptr;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void engineFree(void* block) noexcept {
    std::free(block);
}

void failEngineAllocationAfter(int countdown) noexcept {
    failureCountdown = countdown;
}

} // namespace talvo
