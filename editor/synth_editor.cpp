#include "editor/synth_editor.h"

namespace talvo {

SynthEditor::SynthEditor(vst2::AudioEffect* effect) : vst2::AEffEditor(effect) {}

bool SynthEditor::getRect(vst2::ERect** rect) {
    if (!rect)
        return false;
    *rect = &size;
    return true;
}

bool SynthEditor::onWheel(float) {
    return false;
}

void SynthEditor::setParameter(std::int32_t, float) {}

} // namespace talvo
