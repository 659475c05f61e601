// Which build of the hot loops runs: the baseline (SSE2) on every processor, or the one for
// AVX2 with fused multiply-adds where the processor has them. Chosen once, when the library
// loads. The oscillator's two give the output of the formulas within 1e-5, not bit for bit the
// same; the mixing loops' two give the same bits.
#pragma once

namespace talvo {

enum class KernelPath { baseline, avx2 };

// The path the engine uses.
KernelPath kernelPath();
// Whether this build has the AVX2 kernels and the processor (and its system) can run them.
bool avx2KernelsAvailable();
// Test hook: the baseline from now on, or AVX2 again where available. Not while audio runs.
void forceKernelPath(KernelPath path);

// Set by the AVX2 translation unit: whether it was built for AVX2 and FMA.
extern const bool kAvx2KernelsBuilt;

} // namespace talvo
