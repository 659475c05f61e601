// Base classes of a VST 2 plug-in: AudioEffect carries the AEffect record and the core opcodes,
// AudioEffectX the 2.x additions. The plug-in overrides the virtual operations.
#pragma once

#include "platform/vst2/aeffect.h"

#include <atomic>

namespace vst2 {

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(HostCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect(); // destroys the editor
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &cEffect; }
    static AudioEffect* fromAeffect(AEffect* effect); // null for a foreign record

    // Every opcode arrives here; answers 0 to what the plug-in has nothing to say to.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void setProgram(VstInt32 program) {
        curProgram.store(program, std::memory_order_relaxed);
    }
    virtual VstInt32 getProgram() { return curProgram.load(std::memory_order_relaxed); }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { name[0] = 0; }
    virtual void getParameterLabel(VstInt32 /*index*/, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(VstInt32 /*index*/, char* text) { text[0] = 0; }
    virtual void getParameterName(VstInt32 /*index*/, char* text) { text[0] = 0; }
    virtual void setSampleRate(float newRate) {
        sampleRate.store(newRate, std::memory_order_relaxed);
    }
    virtual void setBlockSize(VstInt32 newSize) {
        blockSize.store(newSize, std::memory_order_relaxed);
    }
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }
    virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) {}
    virtual void processReplacing(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) {}
    virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*size*/, bool /*isPreset*/) { return 0; }

    // setParameter, then tell the host (audioMasterAutomate).
    virtual void setParameterAutomated(VstInt32 index, float value);

    void setEditor(AEffEditor* newEditor); // sets effFlagsHasEditor when not null
    AEffEditor* getEditor() const { return editor; }

    // Host queries.
    VstInt32 getMasterVersion();
    void masterIdle(); // audioMasterIdle
    // Asks the host to resize the editor's window (audioMasterSizeWindow); false when it refused.
    bool sizeWindow(VstInt32 width, VstInt32 height);
    float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    VstInt32 getBlockSize() const { return blockSize.load(std::memory_order_relaxed); }

    // Record set-up.
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
    void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
    void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
    void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }

protected:
    void setFlag(VstInt32 flag, bool state);
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);

    AEffect cEffect;
    HostCallback audioMaster;
    AEffEditor* editor = nullptr;
    // Stored by the dispatcher on the host's user-interface thread; the render pass's per-block
    // check reads them on the audio thread.
    std::atomic<float> sampleRate{44100.0f};
    std::atomic<VstInt32> blockSize{1024};
    VstInt32 numPrograms;
    VstInt32 numParams;
    // Set on the user-interface thread (or by resume on the audio thread), read by setParameter on
    // whichever thread the host calls it from.
    std::atomic<VstInt32> curProgram{0};
};

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(HostCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }
    virtual bool canParameterBeAutomated(VstInt32 /*index*/) { return true; }
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) {
        return false;
    }
    virtual bool copyProgram(VstInt32 /*destination*/) { return false; }
    virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) {
        return false;
    }
    virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) {
        return false;
    }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstInt32 canDo(char* /*text*/) { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 /*index*/, VstIntPtr /*value*/, void* /*ptr*/,
                                     float /*opt*/) {
        return 0;
    }
    virtual VstInt32 getVstVersion() { return 2100; }
    virtual VstInt32 getPlugCategory();

    // Host calls.
    bool wantEvents(VstInt32 filter = 1); // audioMasterWantMidi
    float updateSampleRate();             // asks the host, answers the stored rate
    VstInt32 updateBlockSize();           // asks the host, answers the stored size
    bool getHostVendorString(char* text); // text: 128 bytes
    bool getHostProductString(char* text);
    VstInt32 getHostVendorVersion();
    bool beginEdit(VstInt32 index); // audioMasterBeginEdit
    bool endEdit(VstInt32 index);   // audioMasterEndEdit
};

} // namespace vst2
