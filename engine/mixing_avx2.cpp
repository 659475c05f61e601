// The mixing modules' loops built for AVX2 (engine/mixing_loops.h); the build gives this file
// -mavx2 without -mfma where the target is x86-64, and no fused operations besides, so that the
// loops give the baseline's bits four doubles at a time. Elsewhere it holds no loops. Nothing
// here but their instantiation: every other function this file could compile would carry AVX
// instructions.
#include "engine/mixing_loops.h"

namespace talvo {

#if defined(__AVX2__)
namespace {
constexpr MixingLoops kLoops = mixing::loopsOfThisBuild();
} // namespace
extern const MixingLoops* const kAvx2MixingLoops = &kLoops;
#else
extern const MixingLoops* const kAvx2MixingLoops = nullptr;
#endif

} // namespace talvo
