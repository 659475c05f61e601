// The plug-in's editor window. Placeholder: answers its size and takes nothing yet.
#pragma once

#include "platform/vst2/aeffeditor.h"

#include <cstdint>

namespace talvo {

class SynthEditor : public vst2::AEffEditor {
public:
    static constexpr std::int16_t kWidth = 640;
    static constexpr std::int16_t kHeight = 580;

    explicit SynthEditor(vst2::AudioEffect* effect);

    bool getRect(vst2::ERect** rect) override;
    bool onWheel(float distance) override;

    // A parameter changed (host automation, a program change): refresh its controls.
    void setParameter(std::int32_t index, float value);

private:
    vst2::ERect size{0, 0, kHeight, kWidth};
};

} // namespace talvo
