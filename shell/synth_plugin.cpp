#include "shell/synth_plugin.h"

#include "editor/synth_editor.h"
#include "platform/vst2/editor_scale_message.h"
#include "tuning/tuning_payload.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace talvo {

namespace {

std::atomic<bool> editorFailed{false};

} // namespace

bool editorCreationFailed() {
    return editorFailed.load();
}

SynthPlugin::SynthPlugin(vst2::HostCallback audioMaster) : SynthCore(audioMaster) {
    // The editor registers itself with this effect, which sets effFlagsHasEditor.
    synthEditor = new (std::nothrow) SynthEditor(this);
    if (!synthEditor)
        editorFailed.store(true);
}

// The base class destroys the editor after this object is gone; a panel still open is closed
// here, while an edit it sends on closing still finds the whole plug-in.
SynthPlugin::~SynthPlugin() {
    if (synthEditor && getEditor())
        synthEditor->close();
}

void SynthPlugin::setParameter(vst2::VstInt32 index, float value) {
    SynthCore::setParameter(index, value);
    // Any thread: the editor only marks the index; its views follow on the user-interface
    // thread at the next idle.
    if (synthEditor && getEditor())
        synthEditor->setParameter(index, value);
}

vst2::VstIntPtr SynthPlugin::vendorSpecific(vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                                            float opt) {
    if (synthEditor && getEditor() && index == kWheelSelector && value == kWheelValue)
        return synthEditor->onWheel(opt) ? 1 : 0;
    if (synthEditor && getEditor() && index == vst2::kEditorScaleSelector &&
        value == vst2::kEditorScaleValue && std::isfinite(opt) && opt > 0.0f) {
        synthEditor->setScalePercent(static_cast<int>(std::lround(std::min(opt, 1000.0f))));
        return 1;
    }
    if (synthEditor && getEditor() && index == vst2::kEditorScaleSelector && ptr &&
        (value == vst2::kEditorFitSizeValue || value == vst2::kEditorHostSizeValue)) {
        auto* size = static_cast<vst2::EditorSize*>(ptr);
        if (value == vst2::kEditorHostSizeValue)
            return synthEditor->takeHostSize(size->width, size->height) ? 1 : 0;
        SynthEditor::fitToScaleStep(size->width, size->height);
        return 1;
    }
    if (index == kTuningSelector)
        return takeTuning(value, ptr) ? 1 : 0;
    if (index == kTuningCopySelector)
        return copyTuning(value, ptr);
    return 0;
}

// A length out of bounds, or text the reader refuses, changes nothing. Nothing of the reader's
// may escape the dispatcher: not even running out of memory.
bool SynthPlugin::takeTuning(vst2::VstIntPtr size, const void* payload) {
    if (size < 0 || static_cast<std::size_t>(size) > kMaxTuningBytes)
        return false;
    TuningTable table;
    std::string text;
    try {
        std::string error;
        if (!compileTuningPayload(static_cast<const char*>(payload), static_cast<std::size_t>(size),
                                  table, error))
            return false;
        text.assign(static_cast<const char*>(payload), static_cast<std::size_t>(size));
    } catch (...) {
        return false;
    }
    setTuning(table, !text.empty());
    tuningText.swap(text);
    return true;
}

// Copies only into a buffer the caller says is large enough; the answer is the length either way.
vst2::VstIntPtr SynthPlugin::copyTuning(vst2::VstIntPtr capacity, void* buffer) const {
    if (buffer && capacity >= 0 && static_cast<std::size_t>(capacity) >= tuningText.size())
        std::memcpy(buffer, tuningText.data(), tuningText.size());
    return static_cast<vst2::VstIntPtr>(tuningText.size());
}

vst2::AEffect* createEffect(vst2::HostCallback audioMaster) {
    if (!audioMaster)
        return nullptr;
    if (audioMaster(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    SynthPlugin* plugin = new (std::nothrow) SynthPlugin(audioMaster);
    if (!plugin)
        return nullptr;
    if (editorCreationFailed() || !plugin->hasProgramBank()) {
        delete plugin;
        return nullptr;
    }
    return plugin->getAeffect();
}

} // namespace talvo
