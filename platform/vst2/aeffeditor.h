// The editor side of a VST 2 plug-in: what the host's effEdit* calls reach.
#pragma once

#include "platform/vst2/aeffect.h"

namespace vst2 {

class AudioEffect;

class AEffEditor {
public:
    // Registers itself as the effect's editor (which sets effFlagsHasEditor).
    explicit AEffEditor(AudioEffect* effect);
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    AudioEffect* getEffect() const { return effect; }

    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    virtual bool open(void* window) {
        systemWindow = window;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() const { return systemWindow != nullptr; }
    virtual void idle() {}
    // Keys, as effEditKeyDown / effEditKeyUp deliver them; false = not handled.
    virtual bool onKeyDown(int /*character*/, int /*virtualKey*/, int /*modifiers*/) {
        return false;
    }
    virtual bool onKeyUp(int /*character*/, int /*virtualKey*/, int /*modifiers*/) { return false; }
    // The host's mouse-wheel distance; true when something took it.
    virtual bool onWheel(float /*distance*/) { return false; }
    virtual bool setKnobMode(int /*mode*/) { return false; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

} // namespace vst2
