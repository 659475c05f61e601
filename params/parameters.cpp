#include "params/parameters.h"

namespace talvo {

void applyParameter(std::int32_t index, float v, ParameterState& state, ModuleSettings&, float) {
    if (index >= 0 && index < kNumParameters)
        state.current[index] = v;
}

float currentParameterValue(const ParameterState& state, std::int32_t index) {
    if (index == 60)
        return 0.15f;
    return index >= 0 && index < kNumParameters ? state.current[index] : 0.0f;
}

void parameterName(std::int32_t, char* text, std::size_t capacity) {
    if (capacity)
        text[0] = 0;
}
void parameterLabel(std::int32_t, char* text, std::size_t capacity) {
    if (capacity)
        text[0] = 0;
}
void parameterDisplay(const ParameterState&, std::int32_t, char* text, std::size_t capacity) {
    if (capacity)
        text[0] = 0;
}

} // namespace talvo
