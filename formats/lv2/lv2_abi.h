// The parts of the LV2 binary interface that Talvo's bundle uses: the plug-in and UI descriptors,
// features, URID mapping, atom sequences and objects, options, state, the worker, the log and the
// UI's host features. Written from the
// interface's published layouts and URIs; tests/lv2 pins every size and offset against the
// system's LV2 headers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace lv2 {

// --- Core: the plug-in's descriptor and the features a host offers.
using Handle = void*;

struct Feature {
    const char* uri;
    void* data; // what the feature's URI says it is
};

struct Descriptor {
    const char* uri;
    Handle (*instantiate)(const Descriptor* descriptor, double sampleRate, const char* bundlePath,
                          const Feature* const* features);
    void (*connectPort)(Handle instance, std::uint32_t port, void* data);
    void (*activate)(Handle instance);
    void (*run)(Handle instance, std::uint32_t frames);
    void (*deactivate)(Handle instance);
    void (*cleanup)(Handle instance);
    const void* (*extensionData)(const char* uri);
};

using DescriptorFunction = const Descriptor* (*)(std::uint32_t index);

// --- URID: the host's numbers for URIs.
using Urid = std::uint32_t;

struct UridMap {
    void* handle;
    Urid (*map)(void* handle, const char* uri);
};

// --- Atoms: a header, then `size` bytes of body, each atom padded to 8 bytes.
struct Atom {
    std::uint32_t size; // bytes of body, not counting this header
    Urid type;
};

struct AtomEvent {
    std::int64_t frames; // time stamp; a double of beats in sequences timed in beats
    Atom body;
};

struct AtomSequenceBody {
    Urid unit; // the beat-time URID for time stamps in beats; otherwise frames
    std::uint32_t pad;
};

struct AtomSequence {
    Atom atom;
    AtomSequenceBody body;
};

constexpr std::uint32_t kAtomAlignment = 8;

// An object's body (atom:Object, and the older atom:Resource and atom:Blank): these two, then
// properties, each padded to 8 bytes.
struct AtomObjectBody {
    Urid id; // 0 for a blank object
    Urid otype;
};

struct AtomPropertyBody {
    Urid key;
    Urid context; // 0 in the messages hosts send
    Atom value;   // its body follows
};

// --- State: the plug-in's own data a host saves with a session, beside the port values.
using StateHandle = void*;

constexpr std::uint32_t kStateIsPod = 1u << 0;
constexpr std::uint32_t kStateIsPortable = 1u << 1;

enum StateStatus : std::uint32_t {
    kStateSuccess = 0,
    kStateErrorUnknown = 1,
    kStateErrorBadType = 2,
};

using StateStoreFunction = StateStatus (*)(StateHandle handle, Urid key, const void* value,
                                           std::size_t size, Urid type, std::uint32_t flags);
// Null when nothing is stored under the key; the value lives until restore returns.
using StateRetrieveFunction = const void* (*)(StateHandle handle, Urid key, std::size_t* size,
                                              Urid* type, std::uint32_t* flags);

struct StateInterface {
    StateStatus (*save)(Handle instance, StateStoreFunction store, StateHandle handle,
                        std::uint32_t flags, const Feature* const* features);
    StateStatus (*restore)(Handle instance, StateRetrieveFunction retrieve, StateHandle handle,
                           std::uint32_t flags, const Feature* const* features);
};

// --- Worker: run() hands a job to a thread of the host's, whose answer comes back in the run
// context.
enum WorkerStatus : std::uint32_t {
    kWorkerSuccess = 0,
    kWorkerErrorUnknown = 1,
    kWorkerErrorNoSpace = 2
};

using WorkerRespondHandle = void*;
using WorkerRespondFunction = WorkerStatus (*)(WorkerRespondHandle handle, std::uint32_t size,
                                               const void* data);

struct WorkerInterface {
    WorkerStatus (*work)(Handle instance, WorkerRespondFunction respond, WorkerRespondHandle handle,
                         std::uint32_t size, const void* data);
    WorkerStatus (*workResponse)(Handle instance, std::uint32_t size, const void* body);
    WorkerStatus (*endRun)(Handle instance); // may be null
};

struct WorkerSchedule {
    void* handle;
    WorkerStatus (*scheduleWork)(void* handle, std::uint32_t size, const void* data);
};

// --- Log: messages to the host's log, from any thread but the audio thread.
struct Log {
    void* handle;
    int (*printf)(void* handle, Urid type, const char* format, ...);
    int (*vprintf)(void* handle, Urid type, const char* format, std::va_list arguments);
};

// --- Options: values the host gives at instantiation or sets later.
enum class OptionsContext : std::int32_t { instance = 0, resource = 1, blank = 2, port = 3 };

struct OptionsOption {
    OptionsContext context;
    std::uint32_t subject;
    Urid key; // 0 ends an array of options
    std::uint32_t size;
    Urid type;
    const void* value;
};

constexpr std::uint32_t kOptionsSuccess = 0;
constexpr std::uint32_t kOptionsErrorBadKey = 1u << 2;
constexpr std::uint32_t kOptionsErrorBadValue = 1u << 3;

struct OptionsInterface {
    std::uint32_t (*get)(Handle instance, OptionsOption* options);
    std::uint32_t (*set)(Handle instance, const OptionsOption* options);
};

// --- UI: its descriptor and the host's features.
using UiHandle = void*;
using UiController = void*;
using UiWidget = void*;

// Protocol 0 with a 4-byte buffer: a float for a control port.
using UiWriteFunction = void (*)(UiController controller, std::uint32_t port,
                                 std::uint32_t bufferSize, std::uint32_t protocol,
                                 const void* buffer);

struct UiDescriptor {
    const char* uri;
    UiHandle (*instantiate)(const UiDescriptor* descriptor, const char* pluginUri,
                            const char* bundlePath, UiWriteFunction writeFunction,
                            UiController controller, UiWidget* widget,
                            const Feature* const* features);
    void (*cleanup)(UiHandle ui);
    void (*portEvent)(UiHandle ui, std::uint32_t port, std::uint32_t bufferSize,
                      std::uint32_t protocol, const void* buffer);
    const void* (*extensionData)(const char* uri);
};

using UiDescriptorFunction = const UiDescriptor* (*)(std::uint32_t index);

struct UiResize {
    void* handle;
    int (*uiResize)(void* handle, int width, int height);
};

struct UiTouch {
    void* handle;
    void (*touch)(void* handle, std::uint32_t port, bool grabbed);
};

struct UiIdleInterface {
    int (*idle)(UiHandle ui); // non-zero: the UI has closed itself
};

// --- URIs.
namespace uri {
constexpr const char kUridMap[] = "http://lv2plug.in/ns/ext/urid#map";
constexpr const char kAtomSequence[] = "http://lv2plug.in/ns/ext/atom#Sequence";
constexpr const char kAtomInt[] = "http://lv2plug.in/ns/ext/atom#Int";
constexpr const char kAtomLong[] = "http://lv2plug.in/ns/ext/atom#Long";
constexpr const char kAtomBeatTime[] = "http://lv2plug.in/ns/ext/atom#beatTime";
constexpr const char kMidiEvent[] = "http://lv2plug.in/ns/ext/midi#MidiEvent";
constexpr const char kOptions[] = "http://lv2plug.in/ns/ext/options#options";
constexpr const char kOptionsInterface[] = "http://lv2plug.in/ns/ext/options#interface";
constexpr const char kMaxBlockLength[] = "http://lv2plug.in/ns/ext/buf-size#maxBlockLength";
constexpr const char kNominalBlockLength[] = "http://lv2plug.in/ns/ext/buf-size#nominalBlockLength";
constexpr const char kUiParent[] = "http://lv2plug.in/ns/extensions/ui#parent";
constexpr const char kUiResize[] = "http://lv2plug.in/ns/extensions/ui#resize";
constexpr const char kUiTouch[] = "http://lv2plug.in/ns/extensions/ui#touch";
constexpr const char kUiIdleInterface[] = "http://lv2plug.in/ns/extensions/ui#idleInterface";
constexpr const char kUiScaleFactor[] = "http://lv2plug.in/ns/extensions/ui#scaleFactor";
constexpr const char kAtomFloat[] = "http://lv2plug.in/ns/ext/atom#Float";
constexpr const char kAtomObject[] = "http://lv2plug.in/ns/ext/atom#Object";
constexpr const char kAtomResource[] = "http://lv2plug.in/ns/ext/atom#Resource";
constexpr const char kAtomBlank[] = "http://lv2plug.in/ns/ext/atom#Blank";
constexpr const char kAtomUrid[] = "http://lv2plug.in/ns/ext/atom#URID";
constexpr const char kAtomPath[] = "http://lv2plug.in/ns/ext/atom#Path";
constexpr const char kAtomString[] = "http://lv2plug.in/ns/ext/atom#String";
constexpr const char kAtomChunk[] = "http://lv2plug.in/ns/ext/atom#Chunk";
constexpr const char kAtomBool[] = "http://lv2plug.in/ns/ext/atom#Bool";
constexpr const char kPatchSet[] = "http://lv2plug.in/ns/ext/patch#Set";
constexpr const char kPatchGet[] = "http://lv2plug.in/ns/ext/patch#Get";
constexpr const char kPatchProperty[] = "http://lv2plug.in/ns/ext/patch#property";
constexpr const char kPatchValue[] = "http://lv2plug.in/ns/ext/patch#value";
constexpr const char kStateInterface[] = "http://lv2plug.in/ns/ext/state#interface";
constexpr const char kWorkerInterface[] = "http://lv2plug.in/ns/ext/worker#interface";
constexpr const char kWorkerSchedule[] = "http://lv2plug.in/ns/ext/worker#schedule";
constexpr const char kLog[] = "http://lv2plug.in/ns/ext/log#log";
constexpr const char kLogError[] = "http://lv2plug.in/ns/ext/log#Error";
} // namespace uri

} // namespace lv2
