// The class the host gets: SynthCore with its editor.
#pragma once

#include "shell/synth_core.h"

#include <string>

namespace talvo {

class SynthEditor;

class SynthPlugin : public SynthCore {
public:
    explicit SynthPlugin(vst2::HostCallback audioMaster);
    ~SynthPlugin() override;

    void setParameter(vst2::VstInt32 index, float value) override;
    vst2::VstIntPtr vendorSpecific(vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                                   float opt) override;

private:
    // A tuning through effVendorSpecific (tuning/tuning_payload.h).
    bool takeTuning(vst2::VstIntPtr size, const void* payload);
    vst2::VstIntPtr copyTuning(vst2::VstIntPtr capacity, void* buffer) const;

    // The payload of the tuning playing, as it was given, so that a state can hold it; empty for
    // equal temperament. Set and read on the dispatcher's thread, never the audio thread's.
    std::string tuningText;

    SynthEditor* synthEditor = nullptr; // owned by the base class as its editor
};

// Selector and value of the host's mouse-wheel message through effVendorSpecific.
constexpr vst2::VstInt32 kWheelSelector = vst2::fourCharCode('s', 't', 'C', 'A');
constexpr vst2::VstInt32 kWheelValue = vst2::fourCharCode('W', 'h', 'e', 'e');

// What the exported entry does: the effect record for the host, or null when no plug-in can be
// made (the host answers version 0, memory runs out, the editor or the program bank cannot be
// created).
vst2::AEffect* createEffect(vst2::HostCallback audioMaster);

// Set by any SynthPlugin whose editor could not be created; never cleared in this process.
bool editorCreationFailed();

} // namespace talvo
