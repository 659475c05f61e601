// The VST 2 binary interface: the records, opcodes and flags that cross the boundary between a
// host and an instrument. Written from the interface's published numbers and layouts; the static
// assertions at the end pin the sizes and offsets that hosts compiled elsewhere rely on.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows several calling conventions coexist, and a caller and callee that disagree on
// who pops the arguments corrupt the stack, so it is spelled out there; the other targets use the
// compiler's default.
#define VST_CALLBACK __cdecl
#else
#define VST_CALLBACK
#endif

namespace vst2 {

using VstInt32 = std::int32_t;
using VstIntPtr = std::intptr_t;

struct AEffect;

using HostCallback = VstIntPtr(VST_CALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                              VstIntPtr value, void* ptr, float opt);
using DispatcherProc = VstIntPtr(VST_CALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                VstIntPtr value, void* ptr, float opt);
using ProcessProc = void(VST_CALLBACK*)(AEffect* effect, float** inputs, float** outputs,
                                        VstInt32 sampleFrames);
using ProcessDoubleProc = void(VST_CALLBACK*)(AEffect* effect, double** inputs, double** outputs,
                                              VstInt32 sampleFrames);
using SetParameterProc = void(VST_CALLBACK*)(AEffect* effect, VstInt32 index, float value);
using GetParameterProc = float(VST_CALLBACK*)(AEffect* effect, VstInt32 index);

// Four-character code, first character in the most significant byte.
constexpr VstInt32 fourCharCode(char a, char b, char c, char d) {
    // The unsigned char casts stop a character above 0x7F from sign-extending over its neighbours,
    // and shifting as unsigned avoids signed overflow. For 'V', 's', 't', 'P' the bytes 0x56,
    // 0x73, 0x74, 0x50 give 0x56737450.
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr VstInt32 kEffectMagic = fourCharCode('V', 's', 't', 'P');

// Field order and types are the binary contract, so nothing may be inserted, reordered or resized.
// Natural alignment adds padding on 64-bit: the 4-byte magic is followed by 4 unused bytes, which
// puts dispatcher at 8, and flags at 56 leaves another 4 before resvd1 at 64.
struct AEffect {
    VstInt32 magic;
    DispatcherProc dispatcher;
    ProcessProc process; // accumulating form
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object; // the plug-in object behind this record
    void* user;   // the host's own
    VstInt32 uniqueID;
    VstInt32 version;
    ProcessProc processReplacing;
    // AudioEffect's constructor leaves this null; a plug-in that sets effFlagsCanDoubleReplacing
    // must fill it in first.
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

enum EffectFlags : VstInt32 {
    // Each flag is its own bit, so sums are unambiguous: an instrument with an editor and
    // replacing output has 1 + 16 + 256 = 273. Bits 6, 7, 10 and 11 have no name here, and the
    // gaps must stay.
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host to plug-in).
enum EffectOpcodes : VstInt32 {
    // Values count up from 0 by position, so adding or removing a name in the middle would
    // renumber every later opcode and the host's calls would reach the wrong case. The trailing
    // numbers are checkpoints for counting; the last name comes to 79.
    effOpen = 0,
    effClose,
    // The program number arrives in value, not in index.
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,
    // The rate arrives in opt, as a float.
    effSetSampleRate, // 10
    effSetBlockSize,
    // A value of 0 switches processing off (suspend), any other value switches it on (resume).
    effMainsChanged,
    effEditGetRect,
    effEditOpen,
    effEditClose,
    effEditDraw,
    effEditMouse,
    effEditKey,
    effEditIdle,
    effEditTop, // 20
    effEditSleep,
    effIdentify,
    // ptr is the address of a pointer to fill in, a nonzero index asks for one preset rather than
    // the bank, and the result is the byte count.
    effGetChunk,
    // Here ptr is the data itself and value its size in bytes; index has the same meaning as for
    // effGetChunk.
    effSetChunk,
    effProcessEvents, // 25
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram, // 30
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory, // 35
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun, // 40
    effProcessVarIo,
    effSetSpeakerArrangement,
    // Size in value and rate in opt, so one call does the work of effSetBlockSize and
    // effSetSampleRate.
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName, // 45
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific, // 50
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition, // 55
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,
    // The character travels in index, the virtual key in value and the modifiers, as a float, in
    // opt.
    effEditKeyDown,
    effEditKeyUp, // 60
    effSetEditKnobMode,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged, // 65
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin, // 70
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank, // 75
    effBeginLoadProgram,
    effSetProcessPrecision,
    effGetNumMidiInputChannels,
    effGetNumMidiOutputChannels,
};

// Host callback opcodes (plug-in to host).
enum HostOpcodes : VstInt32 {
    // Numbers are written out because the sequence has holes, such as 5, 20 to 22 and 25 to 31; a
    // name without its own number could land on the wrong call.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

enum PlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

// Text lengths the host reserves, terminator included.
constexpr int kVstMaxProgNameLen = 24;
// Leaves seven visible characters for a parameter's name, label or display text.
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxEffectNameLen = 32;
// This and kVstMaxShortLabelLen size arrays inside VstPinProperties, so changing either breaks
// that record's layout.
constexpr int kVstMaxLabelLen = 64;
constexpr int kVstMaxShortLabelLen = 8;

enum EventTypes : VstInt32 {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// Common shape of the list entries: type says which record the pointer really leads to, so test it
// before casting. The first four fields match VstMidiEvent's one for one.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

struct VstMidiEvent {
    VstInt32 type; // kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames; // frames from the start of the block
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4]; // status, data 1, data 2, 0
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2]; // the host allocates numEvents entries
};

// The host's list of numEvents pointers. Reached through a pointer, not the declared two-entry
// array, whose bound a longer list (the usual case) would overrun.
inline VstEvent* const* eventPointers(const VstEvents& list) {
    // Borrowed from the host's list; valid indices run from 0 to numEvents - 1, so a caller must
    // check numEvents first.
    return &list.events[0];
}

enum PinFlags : VstInt32 {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// Holds no pointers, so it is 128 bytes on both word sizes: 64 + 4 + 4 + 8 + 48.
struct VstPinProperties {
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

// Editor rectangle, in pixels.
struct ERect {
    // The order is top before left, not x before y. An editor 600 wide and 400 high at the origin
    // is top 0, left 0, bottom 400, right 600; 16 bits cap each edge at 32767.
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

// The layouts hosts were built against.
static_assert(sizeof(VstEvent) == 32, "VstEvent layout");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent layout");
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8, "VstMidiEvent layout");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties layout");
static_assert(offsetof(VstPinProperties, flags) == 64, "VstPinProperties layout");
static_assert(sizeof(ERect) == 8, "ERect layout");
static_assert(offsetof(AEffect, magic) == 0, "AEffect layout");

#if UINTPTR_MAX == 0xffffffffffffffffu
static_assert(sizeof(AEffect) == 192, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, dispatcher) == 8, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, numPrograms) == 40, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, flags) == 56, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, resvd1) == 64, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, ioRatio) == 92, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, future) == 136, "AEffect layout (64-bit)");
static_assert(sizeof(VstEvents) == 32, "VstEvents layout (64-bit)");
static_assert(offsetof(VstEvents, events) == 16, "VstEvents layout (64-bit)");
#else
// With 4-byte pointers every field of AEffect is 4 bytes wide or a char array, so no padding
// appears.
static_assert(sizeof(AEffect) == 144, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, dispatcher) == 4, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, numPrograms) == 20, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, flags) == 36, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, resvd1) == 40, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, ioRatio) == 60, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, object) == 64, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, uniqueID) == 72, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, processReplacing) == 80, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, future) == 88, "AEffect layout (32-bit)");
static_assert(sizeof(VstEvents) == 16, "VstEvents layout (32-bit)");
static_assert(offsetof(VstEvents, events) == 8, "VstEvents layout (32-bit)");
#endif

} // namespace vst2
