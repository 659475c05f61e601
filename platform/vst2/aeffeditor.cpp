/*
 * Hands a new editor to its effect, which later deletes it.
 */
#include "platform/vst2/aeffeditor.h"

#include "platform/vst2/audioeffect.h"

namespace vst2 {

AEffEditor::AEffEditor(AudioEffect* owner) : effect(owner) {
    if (effect)
        effect->setEditor(this);
}

} // namespace vst2
