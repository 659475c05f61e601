// Every allocation the engine makes goes through here, so that a test can make the N-th one
// fail and check that the plug-in survives it.
#pragma once

#include <cstddef>
#include <new>

namespace talvo {

// Every block is aligned to this many bytes, on every platform: the engine keeps SSE2 values in
// its modules.
inline constexpr std::size_t kEngineAlignment = 16;

// Returns null when the allocation fails (or a test made it fail).
void* engineAllocate(std::size_t bytes) noexcept;
void engineFree(void* block) noexcept;

inline float* allocateSignal(std::size_t frames) noexcept {
    return static_cast<float*>(engineAllocate(frames * sizeof(float)));
}

template <class T, class... Args> T* allocateModule(Args&&... args) noexcept {
    void* block = engineAllocate(sizeof(T));
    return block ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T> void freeModule(T* module) noexcept {
    if (module) {
        module->~T();
        engineFree(module);
    }
}

// Test hook: the allocation `countdown` calls from now fails (1 = the next one); 0 turns
// failure injection off. Not thread-safe; tests only.
void failEngineAllocationAfter(int countdown) noexcept;

} // namespace talvo
