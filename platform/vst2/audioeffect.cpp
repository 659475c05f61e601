/*
 * Connects the C record a VST 2 host holds to a C++ object. The constructor fills the record with
 * static entry functions and a pointer back to the object; each entry recovers the object through
 * fromAeffect(), checks the arguments it can and calls the matching method. Opcodes go through
 * dispatcher(), which unpacks the host's untyped arguments, while calls towards the host leave
 * through callHost(). The record lives inside the object, so effClose ends both.
 */
#include "platform/vst2/audioeffect.h"

#include "platform/vst2/aeffeditor.h"

#include <cstring>

namespace vst2 {

namespace {

// The C entries the host calls through the record. Each finds the object behind the record and
// refuses a record that is not ours.
VstIntPtr VST_CALLBACK dispatchEntry(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                     VstIntPtr value, void* ptr, float opt) {
    AudioEffect* plugin = AudioEffect::fromAeffect(effect);
    if (!plugin)
        return 0;
    VstIntPtr result = plugin->dispatcher(opcode, index, value, ptr, opt);
    // dispatcher() has already run close() while the object was whole. After the delete `effect`
    // dangles too, since the record is a member of the object, so nothing may touch either from
    // here on.
    if (opcode == effClose) {
        delete plugin;
        return 1;
    }
    return result;
}

// Lets a block through only when it has at least one frame and each of the record's numOutputs
// channels has a buffer. Otherwise the processing entries return without touching the audio.
bool outputsUsable(AudioEffect* plugin, float** outputs, VstInt32 frames) {
    if (!plugin || !outputs || frames <= 0)
        return false;
    const VstInt32 count = plugin->getAeffect()->numOutputs;
    for (VstInt32 i = 0; i < count; ++i)
        if (!outputs[i])
            return false;
    return true;
}

void VST_CALLBACK processEntry(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    AudioEffect* plugin = AudioEffect::fromAeffect(effect);
    if (outputsUsable(plugin, outputs, frames))
        plugin->process(inputs, outputs, frames);
}

void VST_CALLBACK processReplacingEntry(AEffect* effect, float** inputs, float** outputs,
                                        VstInt32 frames) {
    AudioEffect* plugin = AudioEffect::fromAeffect(effect);
    if (outputsUsable(plugin, outputs, frames))
        plugin->processReplacing(inputs, outputs, frames);
}

void VST_CALLBACK setParameterEntry(AEffect* effect, VstInt32 index, float value) {
    AudioEffect* plugin = AudioEffect::fromAeffect(effect);
    // Indices are checked against the count in the record, so with numParams 3 only 0, 1 and 2
    // reach the plug-in.
    if (plugin && index >= 0 && index < effect->numParams)
        plugin->setParameter(index, value);
}

float VST_CALLBACK getParameterEntry(AEffect* effect, VstInt32 index) {
    AudioEffect* plugin = AudioEffect::fromAeffect(effect);
    if (plugin && index >= 0 && index < effect->numParams)
        return plugin->getParameter(index);
    return 0.0f;
}

} // namespace

// A negative count becomes 0, which makes the range checks refuse every index.
AudioEffect::AudioEffect(HostCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs < 0 ? 0 : programs),
      numParams(params < 0 ? 0 : params) {
    // Zeroing comes first, so flags start clear and fields not set below read as 0 or null.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // fromAeffect() reads this pointer back and casts it to AudioEffect*, so it has to be stored
    // as exactly that type.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
}

AudioEffect::~AudioEffect() {
    // The effect owns its editor. This runs after the destructors of derived classes, so the
    // editor's destructor must not use their members.
    delete editor;
    editor = nullptr;
}

AudioEffect* AudioEffect::fromAeffect(AEffect* effect) {
    if (!effect || effect->magic != kEffectMagic || !effect->object)
        return nullptr;
    return static_cast<AudioEffect*>(effect->object);
}

void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
    // The flag follows the pointer, so passing null withdraws the editor from the host's view. The
    // former editor is not deleted here.
    editor = newEditor;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) {
    if (!audioMaster)
        return 0;
    // The record's address tells the host which plug-in is calling.
    return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

VstInt32 AudioEffect::getMasterVersion() {
    const VstIntPtr version = callHost(audioMasterVersion);
    // Without a callback callHost() gives 0, which, like a negative answer, is reported as version
    // 1.
    return version > 0 ? static_cast<VstInt32>(version) : 1;
}

void AudioEffect::masterIdle() {
    callHost(audioMasterIdle);
}

bool AudioEffect::sizeWindow(VstInt32 width, VstInt32 height) {
    // The width travels in `index` and the height in `value`.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // The value is set before the host is told, so a host that reads the parameter back during the
    // call finds the new one.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    const bool parameterIndexValid = index >= 0 && index < numParams;
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // The check is made on the full VstIntPtr, before the cast, so a large value cannot be
        // narrowed into a valid program number.
        if (value < 0 || value >= numPrograms)
            return 0;
        setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (!ptr)
            return 0;
        setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        if (!ptr)
            return 0;
        // Emptied first, so an implementation that writes nothing still leaves the host a
        // terminated string.
        static_cast<char*>(ptr)[0] = 0;
        getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName: {
        if (!ptr)
            return 0;
        char* text = static_cast<char*>(ptr);
        // This precedes the index check so that a bad index yields an empty text, not whatever the
        // buffer held.
        text[0] = 0;
        if (!parameterIndexValid)
            return 0;
        if (opcode == effGetParamLabel)
            getParameterLabel(index, text);
        else if (opcode == effGetParamDisplay)
            getParameterDisplay(index, text);
        else
            getParameterName(index, text);
        return 0;
    }
    case effSetSampleRate:
        // The rate arrives in `opt`, the block size below in `value`.
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect: {
        if (!ptr)
            return 0;
        ERect** rect = static_cast<ERect**>(ptr);
        *rect = nullptr;
        // With no editor the host gets 0 and the null rectangle stored above.
        return editor && editor->getRect(rect) ? 1 : 0;
    }
    case effEditOpen:
        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effGetChunk:
        if (!ptr)
            return 0;
        // `ptr` is the address of the host's pointer, for getChunk() to fill. For effSetChunk it
        // is the data itself, with the byte count in `value`.
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        if (!ptr || value <= 0)
            return 0;
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        return 0;
    }
}

} // namespace vst2
