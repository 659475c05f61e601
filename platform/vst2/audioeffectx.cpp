/*
 * Adds the 2.x opcodes on top of the core set and wraps common host requests. dispatcher picks a
 * virtual method or an editor call by opcode and turns bool answers into 1 or 0; opcodes it has no
 * case for go down to AudioEffect::dispatcher. Host requests take the opposite path, through
 * callHost, and get 0 back when there is no callback.
 */
#include "platform/vst2/aeffeditor.h"
#include "platform/vst2/audioeffect.h"

namespace vst2 {

namespace {

// Texts the host hands in are zero-terminated by contract; hand-backs are written into buffers of
// the sizes the interface reserves, so clear them first in case the plug-in writes nothing.
void clearText(void* ptr) {
    // Only the first byte needs clearing to make an empty text; the caller has already ruled out
    // null.
    static_cast<char*>(ptr)[0] = 0;
}

} // namespace

AudioEffectX::AudioEffectX(HostCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params) {}

VstInt32 AudioEffectX::getPlugCategory() {
    // Follows the flag set by isSynth(), so a plug-in must call that before the host asks.
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    switch (opcode) {
    case effProcessEvents:
        if (!ptr)
            return 0;
        return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
        if (index < 0 || index >= numParams)
            return 0;
        return canParameterBeAutomated(index) ? 1 : 0;
    case effGetNumProgramCategories:
        return 1;
    case effGetProgramNameIndexed:
        // index is checked against the program count, while the category in value goes to the
        // override as it came.
        if (!ptr || index < 0 || index >= numPrograms)
            return 0;
        return getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr))
                   ? 1
                   : 0;
    case effCopyProgram:
        if (index < 0 || index >= numPrograms)
            return 0;
        return copyProgram(index) ? 1 : 0;
    case effGetInputProperties:
        if (!ptr || index < 0 || index >= cEffect.numInputs)
            return 0;
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        if (!ptr || index < 0 || index >= cEffect.numOutputs)
            return 0;
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
        setBlockSize(static_cast<VstInt32>(value));
        setSampleRate(opt);
        return 0;
    case effGetEffectName:
        if (!ptr)
            return 0;
        clearText(ptr);
        return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
        if (!ptr)
            return 0;
        clearText(ptr);
        return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
        if (!ptr)
            return 0;
        clearText(ptr);
        return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        // Passed on as received, null ptr included; an override has to check its own arguments.
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        if (!ptr)
            return 0;
        // Returned as a number, not squeezed to 1 or 0, so an override's negative answer reaches
        // the host.
        return canDo(static_cast<char*>(ptr));
    case effGetVstVersion:
        return getVstVersion();
    case effKeysRequired:
        // The interface's sense is reversed: 1 says the plug-in needs no keyboard input.
        return 1;
    case effEditKeyDown:
        // The modifiers arrive as a float, so opt 2.0 becomes 2; without an editor the key counts
        // as not handled.
        return editor && editor->onKeyDown(index, static_cast<int>(value), static_cast<int>(opt))
                   ? 1
                   : 0;
    case effEditKeyUp:
        return editor && editor->onKeyUp(index, static_cast<int>(value), static_cast<int>(opt)) ? 1
                                                                                                : 0;
    case effSetEditKnobMode:
        return editor && editor->setKnobMode(static_cast<int>(value)) ? 1 : 0;
    // Answered here, so these never reach the base dispatcher.
    case effGetTailSize:
    case effSetBypass:
    case effGetErrorText:
    case effGetVu:
    case effString2Parameter:
        return 0;
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

bool AudioEffectX::wantEvents(VstInt32 filter) {
    return callHost(audioMasterWantMidi, 0, filter) != 0;
}

float AudioEffectX::updateSampleRate() {
    // The direct reply is dropped. The stored rate changes only if the host answers by calling
    // back into setSampleRate, for example with effSetSampleRate; otherwise the earlier value,
    // 44100 at first, is returned.
    callHost(audioMasterGetSampleRate);
    return getSampleRate();
}

VstInt32 AudioEffectX::updateBlockSize() {
    callHost(audioMasterGetBlockSize);
    return getBlockSize();
}

bool AudioEffectX::getHostVendorString(char* text) {
    if (!text)
        return false;
    // Leaves an empty text if the host writes nothing.
    text[0] = 0;
    return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
    if (!text)
        return false;
    text[0] = 0;
    return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

VstInt32 AudioEffectX::getHostVendorVersion() {
    return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

// Pairs with endEdit for the same index, bracketing a gesture so that the host can group the
// automation in between.
bool AudioEffectX::beginEdit(VstInt32 index) {
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index) {
    return callHost(audioMasterEndEdit, index) != 0;
}

} // namespace vst2
