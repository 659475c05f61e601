// The oscillator's kernel built for AVX2 with FMA; the build gives this file -mavx2 -mfma where
// the target is x86-64 (engine/kernel_path.h chooses it at run time). Elsewhere it holds no
// kernel. Nothing here but the kernel's instantiation: every other function this file could
// compile would carry AVX instructions.
#include "engine/kernel_path.h"
#include "engine/oscillator_kernel.h"

namespace talvo {

#if defined(__AVX2__) && defined(__FMA__)
extern const bool kAvx2KernelsBuilt = true;
extern const OscillatorKernel kAvx2OscillatorKernel = &kernel::renderBlocks<Avx2Lanes>;
#else
extern const bool kAvx2KernelsBuilt = false;
extern const OscillatorKernel kAvx2OscillatorKernel = nullptr;
#endif

} // namespace talvo
