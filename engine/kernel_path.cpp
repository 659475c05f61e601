#include "engine/kernel_path.h"

#include <atomic>

namespace talvo {

namespace {

bool processorHasAvx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Also checks that the system saves the AVX registers (XCR0).
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

const bool kAvx2Usable = kAvx2KernelsBuilt && processorHasAvx2();

// Read once per block on the audio thread, written only by the test hook.
std::atomic<KernelPath> activePath{kAvx2Usable ? KernelPath::avx2 : KernelPath::baseline};

} // namespace

KernelPath kernelPath() {
    return activePath.load(std::memory_order_relaxed);
}

bool avx2KernelsAvailable() {
    return kAvx2Usable;
}

void forceKernelPath(KernelPath path) {
    activePath.store(path == KernelPath::avx2 && kAvx2Usable ? KernelPath::avx2
                                                             : KernelPath::baseline,
                     std::memory_order_relaxed);
}

} // namespace talvo
