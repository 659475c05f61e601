// The VST 3 binary interface, as far as Talvo uses it: the module's factory, the component with
// its audio processor, the edit controller with its units and MIDI mapping, the plug-in view and
// the host's run loop, and the host objects they are handed (streams, parameter changes, event
// lists, the component handler). Written from the format's published names, numbers, interface
// IDs and layouts; vst3_layout.cpp pins every size, offset and ID for 64-bit builds and for
// 32-bit Windows.
//
// The interfaces are COM-style: an object is a pointer to a table of functions, the first three
// of which (queryInterface, addRef, release) every interface shares. Declared here as C++
// classes with pure virtual functions and no virtual destructor, whose tables the compilers of
// every target lay out in declaration order, as the format defines them.
#pragma once

#include <cstddef>
#include <cstdint>

// The methods' calling convention: the callee cleans the stack on 32-bit Windows, as COM does;
// the platform's default everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define TALVO_VST3_CALL __stdcall
#else
#define TALVO_VST3_CALL
#endif

namespace vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TBool = std::uint8_t;
using tresult = std::int32_t;
using FIDString = const char*;
using TChar = char16_t;
using String128 = TChar[128];

using ParamID = std::uint32_t;
using ParamValue = double; // normalised, 0..1
using SampleRate = double;
using MediaType = std::int32_t;
using BusDirection = std::int32_t;
using BusType = std::int32_t;
using IoMode = std::int32_t;
using UnitID = std::int32_t;
using ProgramListID = std::int32_t;
using CtrlNumber = std::int16_t;
using SpeakerArrangement = std::uint64_t; // one bit per speaker
using TimerInterval = std::uint64_t;      // milliseconds
using FileDescriptor = int;

// --- Result codes: COM's HRESULTs on Windows, small numbers elsewhere.
#if defined(_WIN32)
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif
constexpr tresult kResultTrue = kResultOk;

// --- Interface and class IDs: 16 bytes, written as four 32-bit numbers. Windows keeps COM's GUID
// order (the first number and the two halves of the second little-endian); elsewhere all four
// numbers are stored big-endian.
struct Uid {
    char bytes[16];
};

constexpr char byteOf(std::uint32_t value, int shift) {
    return static_cast<char>((value >> shift) & 0xFFu);
}

constexpr Uid makeUid(std::uint32_t l1, std::uint32_t l2, std::uint32_t l3, std::uint32_t l4) {
#if defined(_WIN32)
    return Uid{{byteOf(l1, 0), byteOf(l1, 8), byteOf(l1, 16), byteOf(l1, 24), byteOf(l2, 16),
                byteOf(l2, 24), byteOf(l2, 0), byteOf(l2, 8), byteOf(l3, 24), byteOf(l3, 16),
                byteOf(l3, 8), byteOf(l3, 0), byteOf(l4, 24), byteOf(l4, 16), byteOf(l4, 8),
                byteOf(l4, 0)}};
#else
    return Uid{{byteOf(l1, 24), byteOf(l1, 16), byteOf(l1, 8), byteOf(l1, 0), byteOf(l2, 24),
                byteOf(l2, 16), byteOf(l2, 8), byteOf(l2, 0), byteOf(l3, 24), byteOf(l3, 16),
                byteOf(l3, 8), byteOf(l3, 0), byteOf(l4, 24), byteOf(l4, 16), byteOf(l4, 8),
                byteOf(l4, 0)}};
#endif
}

bool sameUid(const char* id, const Uid& uid); // false for a null `id`

constexpr Uid kFUnknownIid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constexpr Uid kIPluginBaseIid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
constexpr Uid kIPluginFactoryIid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
constexpr Uid kIPluginFactory2Iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
constexpr Uid kIPluginFactory3Iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
constexpr Uid kIBStreamIid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
constexpr Uid kIComponentIid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
constexpr Uid kIAudioProcessorIid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
constexpr Uid kIProcessContextRequirementsIid =
    makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
constexpr Uid kIEditControllerIid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr Uid kIComponentHandlerIid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
constexpr Uid kIMidiMappingIid = makeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
constexpr Uid kIUnitInfoIid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
constexpr Uid kIConnectionPointIid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
constexpr Uid kIParamValueQueueIid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
constexpr Uid kIParameterChangesIid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
constexpr Uid kIEventListIid = makeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
constexpr Uid kIHostApplicationIid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
constexpr Uid kIPlugViewIid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
constexpr Uid kIPlugFrameIid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
constexpr Uid kIPlugViewContentScaleSupportIid =
    makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
constexpr Uid kIEventHandlerIid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
constexpr Uid kITimerHandlerIid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
constexpr Uid kIRunLoopIid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

// --- FUnknown and the base of components and controllers.
class FUnknown {
public:
    virtual tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) = 0;
    virtual uint32 TALVO_VST3_CALL addRef() = 0;
    virtual uint32 TALVO_VST3_CALL release() = 0;

protected:
    ~FUnknown() = default;
};

class IPluginBase : public FUnknown {
public:
    virtual tresult TALVO_VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult TALVO_VST3_CALL terminate() = 0;

protected:
    ~IPluginBase() = default;
};

// --- The factory.
struct PFactoryInfo {
    enum Flags : int32 { kNoFlags = 0, kUnicode = 1 << 4 };
    static constexpr std::size_t kURLSize = 256, kEmailSize = 128, kNameSize = 64;
    char vendor[kNameSize];
    char url[kURLSize];
    char email[kEmailSize];
    int32 flags;
};

constexpr int32 kManyInstances = 0x7FFFFFFF;
constexpr std::size_t kCategorySize = 32;
constexpr std::size_t kClassNameSize = 64;
constexpr std::size_t kVendorSize = 64;
constexpr std::size_t kVersionSize = 64;
constexpr std::size_t kSubCategoriesSize = 128;

struct PClassInfo {
    Uid cid;
    int32 cardinality;
    char category[kCategorySize];
    char name[kClassNameSize];
};

struct PClassInfo2 {
    Uid cid;
    int32 cardinality;
    char category[kCategorySize];
    char name[kClassNameSize];
    uint32 classFlags;
    char subCategories[kSubCategoriesSize];
    char vendor[kVendorSize];
    char version[kVersionSize];
    char sdkVersion[kVersionSize];
};

struct PClassInfoW {
    Uid cid;
    int32 cardinality;
    char category[kCategorySize];
    char16_t name[kClassNameSize];
    uint32 classFlags;
    char subCategories[kSubCategoriesSize];
    char16_t vendor[kVendorSize];
    char16_t version[kVersionSize];
    char16_t sdkVersion[kVersionSize];
};

constexpr const char* kAudioEffectClass = "Audio Module Class";
constexpr const char* kComponentControllerClass = "Component Controller Class";

class IPluginFactory : public FUnknown {
public:
    virtual tresult TALVO_VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 TALVO_VST3_CALL countClasses() = 0;
    virtual tresult TALVO_VST3_CALL getClassInfo(int32 index, PClassInfo* info) = 0;
    virtual tresult TALVO_VST3_CALL createInstance(FIDString cid, FIDString iid, void** object) = 0;

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult TALVO_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult TALVO_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult TALVO_VST3_CALL setHostContext(FUnknown* context) = 0;

protected:
    ~IPluginFactory3() = default;
};

// --- Streams.
class IBStream : public FUnknown {
public:
    enum SeekMode : int32 { kIBSeekSet = 0, kIBSeekCur, kIBSeekEnd };
    virtual tresult TALVO_VST3_CALL read(void* buffer, int32 bytes, int32* bytesRead) = 0;
    virtual tresult TALVO_VST3_CALL write(void* buffer, int32 bytes, int32* bytesWritten) = 0;
    virtual tresult TALVO_VST3_CALL seek(int64 position, int32 mode, int64* result) = 0;
    virtual tresult TALVO_VST3_CALL tell(int64* position) = 0;

protected:
    ~IBStream() = default;
};

// --- The host application (the context handed to initialize).
class IHostApplication : public FUnknown {
public:
    virtual tresult TALVO_VST3_CALL getName(String128 name) = 0;
    virtual tresult TALVO_VST3_CALL createInstance(const char* cid, const char* iid,
                                                   void** object) = 0;

protected:
    ~IHostApplication() = default;
};

// --- The component.
enum MediaTypes : MediaType { kAudio = 0, kEvent = 1 };
enum BusDirections : BusDirection { kInput = 0, kOutput = 1 };
enum BusTypes : BusType { kMain = 0, kAux = 1 };

struct BusInfo {
    enum Flags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

class IComponent : public IPluginBase {
public:
    virtual tresult TALVO_VST3_CALL getControllerClassId(char* classId) = 0; // 16 bytes
    virtual tresult TALVO_VST3_CALL setIoMode(IoMode mode) = 0;
    virtual int32 TALVO_VST3_CALL getBusCount(MediaType type, BusDirection direction) = 0;
    virtual tresult TALVO_VST3_CALL getBusInfo(MediaType type, BusDirection direction, int32 index,
                                               BusInfo& info) = 0;
    virtual tresult TALVO_VST3_CALL getRoutingInfo(RoutingInfo& in, RoutingInfo& out) = 0;
    virtual tresult TALVO_VST3_CALL activateBus(MediaType type, BusDirection direction, int32 index,
                                                TBool state) = 0;
    virtual tresult TALVO_VST3_CALL setActive(TBool state) = 0;
    virtual tresult TALVO_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult TALVO_VST3_CALL getState(IBStream* state) = 0;

protected:
    ~IComponent() = default;
};

// --- Parameter changes and events, as the host hands them to process().
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID TALVO_VST3_CALL getParameterId() = 0;
    virtual int32 TALVO_VST3_CALL getPointCount() = 0;
    virtual tresult TALVO_VST3_CALL getPoint(int32 index, int32& sampleOffset,
                                             ParamValue& value) = 0;
    virtual tresult TALVO_VST3_CALL addPoint(int32 sampleOffset, ParamValue value,
                                             int32& index) = 0;

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 TALVO_VST3_CALL getParameterCount() = 0;
    virtual IParamValueQueue* TALVO_VST3_CALL getParameterData(int32 index) = 0;
    virtual IParamValueQueue* TALVO_VST3_CALL addParameterData(const ParamID& id, int32& index) = 0;

protected:
    ~IParameterChanges() = default;
};

struct NoteOnEvent {
    int16 channel;
    int16 pitch;    // 0..127
    float tuning;   // cents
    float velocity; // 0..1
    int32 length;   // frames, 0 when unknown
    int32 noteId;
};

struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct DataEvent {
    uint32 size;
    uint32 type;
    const uint8* bytes;
};

struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct Event {
    enum Flags : uint16 { kIsLive = 1 << 0 };
    enum Types : uint16 {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        kLegacyMIDICCOutEvent = 65535,
    };
    int32 busIndex;
    int32 sampleOffset; // frames from the start of the block
    double ppqPosition; // quarter notes
    uint16 flags;
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        struct {
            uint32 typeId;
            int32 noteId;
            double value;
        } noteExpressionValue; // its double aligns the union to 8 bytes on every target
        // The largest member of the format's union (a note expression's text event): the events
        // Talvo does not read still take their whole room.
        struct {
            uint32 typeId;
            int32 noteId;
            uint32 textLength;
            const TChar* text;
        } noteExpressionText;
    };
};

class IEventList : public FUnknown {
public:
    virtual int32 TALVO_VST3_CALL getEventCount() = 0;
    virtual tresult TALVO_VST3_CALL getEvent(int32 index, Event& event) = 0;
    virtual tresult TALVO_VST3_CALL addEvent(Event& event) = 0;

protected:
    ~IEventList() = default;
};

// --- The audio processor.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
constexpr uint32 kNoTail = 0;
constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

constexpr SpeakerArrangement kSpeakerL = 1 << 0;
constexpr SpeakerArrangement kSpeakerR = 1 << 1;
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags; // one bit per channel
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

struct ProcessContext; // read by no part of Talvo

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown {
public:
    virtual tresult TALVO_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                       SpeakerArrangement* outputs,
                                                       int32 numOuts) = 0;
    virtual tresult TALVO_VST3_CALL getBusArrangement(BusDirection direction, int32 index,
                                                      SpeakerArrangement& arrangement) = 0;
    virtual tresult TALVO_VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 TALVO_VST3_CALL getLatencySamples() = 0;
    virtual tresult TALVO_VST3_CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult TALVO_VST3_CALL setProcessing(TBool state) = 0;
    virtual tresult TALVO_VST3_CALL process(ProcessData& data) = 0;
    virtual uint32 TALVO_VST3_CALL getTailSamples() = 0;

protected:
    ~IAudioProcessor() = default;
};

class IProcessContextRequirements : public FUnknown {
public:
    virtual uint32 TALVO_VST3_CALL getProcessContextRequirements() = 0; // flags of what is read

protected:
    ~IProcessContextRequirements() = default;
};

// --- The edit controller.
struct ParameterInfo {
    enum Flags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount; // 0: continuous
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
};

class IComponentHandler : public FUnknown {
public:
    virtual tresult TALVO_VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult TALVO_VST3_CALL performEdit(ParamID id, ParamValue value) = 0;
    virtual tresult TALVO_VST3_CALL endEdit(ParamID id) = 0;
    virtual tresult TALVO_VST3_CALL restartComponent(int32 flags) = 0;

protected:
    ~IComponentHandler() = default;
};

class IPlugView;

class IEditController : public IPluginBase {
public:
    virtual tresult TALVO_VST3_CALL setComponentState(IBStream* state) = 0;
    virtual tresult TALVO_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult TALVO_VST3_CALL getState(IBStream* state) = 0;
    virtual int32 TALVO_VST3_CALL getParameterCount() = 0;
    virtual tresult TALVO_VST3_CALL getParameterInfo(int32 index, ParameterInfo& info) = 0;
    virtual tresult TALVO_VST3_CALL getParamStringByValue(ParamID id, ParamValue value,
                                                          String128 text) = 0;
    virtual tresult TALVO_VST3_CALL getParamValueByString(ParamID id, TChar* text,
                                                          ParamValue& value) = 0;
    virtual ParamValue TALVO_VST3_CALL normalizedParamToPlain(ParamID id, ParamValue value) = 0;
    virtual ParamValue TALVO_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plain) = 0;
    virtual ParamValue TALVO_VST3_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult TALVO_VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult TALVO_VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* TALVO_VST3_CALL createView(FIDString name) = 0;

protected:
    ~IEditController() = default;
};

constexpr const char* kEditorViewType = "editor";

// MIDI controllers as VST 3 numbers them: 0..127 the MIDI ones, then these.
constexpr CtrlNumber kCtrlModWheel = 1;
constexpr CtrlNumber kCtrlAllNotesOff = 123;
constexpr CtrlNumber kAfterTouch = 128;
constexpr CtrlNumber kPitchBend = 129;

class IMidiMapping : public FUnknown {
public:
    virtual tresult TALVO_VST3_CALL getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                                CtrlNumber controller,
                                                                ParamID& id) = 0;

protected:
    ~IMidiMapping() = default;
};

// --- Units and program lists.
constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitInfo : public FUnknown {
public:
    virtual int32 TALVO_VST3_CALL getUnitCount() = 0;
    virtual tresult TALVO_VST3_CALL getUnitInfo(int32 index, UnitInfo& info) = 0;
    virtual int32 TALVO_VST3_CALL getProgramListCount() = 0;
    virtual tresult TALVO_VST3_CALL getProgramListInfo(int32 index, ProgramListInfo& info) = 0;
    virtual tresult TALVO_VST3_CALL getProgramName(ProgramListID list, int32 program,
                                                   String128 name) = 0;
    virtual tresult TALVO_VST3_CALL getProgramInfo(ProgramListID list, int32 program,
                                                   const char* attribute, String128 value) = 0;
    virtual tresult TALVO_VST3_CALL hasProgramPitchNames(ProgramListID list, int32 program) = 0;
    virtual tresult TALVO_VST3_CALL getProgramPitchName(ProgramListID list, int32 program,
                                                        int16 pitch, String128 name) = 0;
    virtual UnitID TALVO_VST3_CALL getSelectedUnit() = 0;
    virtual tresult TALVO_VST3_CALL selectUnit(UnitID unit) = 0;
    virtual tresult TALVO_VST3_CALL getUnitByBus(MediaType type, BusDirection direction,
                                                 int32 busIndex, int32 channel, UnitID& unit) = 0;
    virtual tresult TALVO_VST3_CALL setUnitProgramData(int32 listOrUnit, int32 program,
                                                       IBStream* data) = 0;

protected:
    ~IUnitInfo() = default;
};

// --- The connection point (between a component and a controller made as two objects).
class IMessage;

class IConnectionPoint : public FUnknown {
public:
    virtual tresult TALVO_VST3_CALL connect(IConnectionPoint* other) = 0;
    virtual tresult TALVO_VST3_CALL disconnect(IConnectionPoint* other) = 0;
    virtual tresult TALVO_VST3_CALL notify(IMessage* message) = 0;

protected:
    ~IConnectionPoint() = default;
};

// --- The plug-in view and what the host gives it.
constexpr const char* kPlatformTypeHWND = "HWND";
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult TALVO_VST3_CALL isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult TALVO_VST3_CALL attached(void* parent, FIDString type) = 0;
    virtual tresult TALVO_VST3_CALL removed() = 0;
    virtual tresult TALVO_VST3_CALL onWheel(float distance) = 0;
    virtual tresult TALVO_VST3_CALL onKeyDown(char16_t key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult TALVO_VST3_CALL onKeyUp(char16_t key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult TALVO_VST3_CALL getSize(ViewRect* size) = 0;
    virtual tresult TALVO_VST3_CALL onSize(ViewRect* newSize) = 0;
    virtual tresult TALVO_VST3_CALL onFocus(TBool state) = 0;
    virtual tresult TALVO_VST3_CALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult TALVO_VST3_CALL canResize() = 0;
    virtual tresult TALVO_VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;

protected:
    ~IPlugView() = default;
};

class IPlugFrame : public FUnknown {
public:
    virtual tresult TALVO_VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;

protected:
    ~IPlugFrame() = default;
};

// The host's scale of the view's content (1.0, 1.5, 2.0, ...), for views drawn at more than one.
class IPlugViewContentScaleSupport : public FUnknown {
public:
    virtual tresult TALVO_VST3_CALL setContentScaleFactor(float factor) = 0;

protected:
    ~IPlugViewContentScaleSupport() = default;
};

// Linux: the host's run loop, which the plug-in frame offers, calls these on the UI thread.
class IEventHandler : public FUnknown {
public:
    virtual void TALVO_VST3_CALL onFDIsSet(FileDescriptor fd) = 0;

protected:
    ~IEventHandler() = default;
};

class ITimerHandler : public FUnknown {
public:
    virtual void TALVO_VST3_CALL onTimer() = 0;

protected:
    ~ITimerHandler() = default;
};

class IRunLoop : public FUnknown {
public:
    virtual tresult TALVO_VST3_CALL registerEventHandler(IEventHandler* handler,
                                                         FileDescriptor fd) = 0;
    virtual tresult TALVO_VST3_CALL unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult TALVO_VST3_CALL registerTimer(ITimerHandler* handler,
                                                  TimerInterval milliseconds) = 0;
    virtual tresult TALVO_VST3_CALL unregisterTimer(ITimerHandler* handler) = 0;

protected:
    ~IRunLoop() = default;
};

// --- The module's exports.
// GetPluginFactory returns the factory with one reference for the caller.
extern "C" {
using GetFactoryProc = IPluginFactory*(TALVO_VST3_CALL*)();
}

} // namespace vst3
