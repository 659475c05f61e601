// The CLAP binary interface, as far as Talvo uses it: the entry, the plug-in factory, the plug-in
// and host records, processing, events and streams. Written from the format's published names,
// numbers and layouts; clap_layout.cpp pins every size and offset for 64-bit builds and for
// 32-bit Windows. The extensions are in clap_extensions.h.
#pragma once

#include <cstddef>
#include <cstdint>

// Every function pointer of the interface uses the C calling convention of the platform.
#if defined(_WIN32)
#define CLAP_CALL __cdecl
#else
#define CLAP_CALL
#endif

namespace clap {

using Id = std::uint32_t;
constexpr Id kInvalidId = 0xFFFFFFFFu;

// Capacities of the fixed text fields, terminator included.
constexpr std::size_t kNameSize = 256;
constexpr std::size_t kPathSize = 1024;

struct Version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

// The interface version this adapter is written against. Hosts and plug-ins of any 1.x version
// understand each other.
constexpr Version kVersion = {1, 2, 0};
constexpr bool versionIsCompatible(const Version& version) {
    return version.major >= 1;
}

struct Host;
struct Plugin;

struct PluginDescriptor {
    Version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated
};

struct PluginEntry {
    Version clap_version;
    bool(CLAP_CALL* init)(const char* pluginPath);
    void(CLAP_CALL* deinit)();
    const void*(CLAP_CALL* get_factory)(const char* factoryId);
};

constexpr const char kPluginFactoryId[] = "clap.plugin-factory";

struct PluginFactory {
    std::uint32_t(CLAP_CALL* get_plugin_count)(const PluginFactory* factory);
    const PluginDescriptor*(CLAP_CALL* get_plugin_descriptor)(const PluginFactory* factory,
                                                              std::uint32_t index);
    const Plugin*(CLAP_CALL* create_plugin)(const PluginFactory* factory, const Host* host,
                                            const char* pluginId);
};

struct Host {
    Version clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(CLAP_CALL* get_extension)(const Host* host, const char* extensionId);
    void(CLAP_CALL* request_restart)(const Host* host);
    void(CLAP_CALL* request_process)(const Host* host);
    void(CLAP_CALL* request_callback)(const Host* host);
};

// --- Events.

struct EventHeader {
    std::uint32_t size; // bytes, this header included
    std::uint32_t time; // frame within the process call
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};

constexpr std::uint16_t kCoreEventSpace = 0;

// Header flags.
constexpr std::uint32_t kEventIsLive = 1u << 0;
constexpr std::uint32_t kEventDontRecord = 1u << 1;

// Event types of the core space.
enum EventType : std::uint16_t {
    kEventNoteOn = 0,
    kEventNoteOff = 1,
    kEventNoteChoke = 2,
    kEventNoteEnd = 3,
    kEventNoteExpression = 4,
    kEventParamValue = 5,
    kEventParamMod = 6,
    kEventParamGestureBegin = 7,
    kEventParamGestureEnd = 8,
    kEventTransport = 9,
    kEventMidi = 10,
    kEventMidiSysex = 11,
    kEventMidi2 = 12,
};

// Note on, off, choke and end. Port, channel, key and note id are -1 where they mean "any".
struct EventNote {
    EventHeader header;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel; // 0..15
    std::int16_t key;     // 0..127
    double velocity;      // 0..1
};

struct EventParamValue {
    EventHeader header;
    Id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

struct EventParamGesture {
    EventHeader header;
    Id param_id;
};

struct EventMidi {
    EventHeader header;
    std::uint16_t port_index;
    std::uint8_t data[3];
};

struct InputEvents {
    void* ctx;
    std::uint32_t(CLAP_CALL* size)(const InputEvents* list);
    const EventHeader*(CLAP_CALL* get)(const InputEvents* list, std::uint32_t index);
};

struct OutputEvents {
    void* ctx;
    // Copies the event; false when the host has no room for it.
    bool(CLAP_CALL* try_push)(const OutputEvents* list, const EventHeader* event);
};

// --- Processing.

struct AudioBuffer {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    std::uint64_t constant_mask;
};

struct EventTransport;

struct Process {
    std::int64_t steady_time; // frames; -1 when the host keeps no such count
    std::uint32_t frames_count;
    const EventTransport* transport;
    const AudioBuffer* audio_inputs;
    AudioBuffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const InputEvents* in_events;
    const OutputEvents* out_events;
};

enum ProcessStatus : std::int32_t {
    kProcessError = 0,
    kProcessContinue = 1,
    kProcessContinueIfNotQuiet = 2,
    kProcessTail = 3,
    kProcessSleep = 4,
};

struct Plugin {
    const PluginDescriptor* desc;
    void* plugin_data;
    bool(CLAP_CALL* init)(const Plugin* plugin);
    void(CLAP_CALL* destroy)(const Plugin* plugin);
    bool(CLAP_CALL* activate)(const Plugin* plugin, double sampleRate, std::uint32_t minFrames,
                              std::uint32_t maxFrames);
    void(CLAP_CALL* deactivate)(const Plugin* plugin);
    bool(CLAP_CALL* start_processing)(const Plugin* plugin);
    void(CLAP_CALL* stop_processing)(const Plugin* plugin);
    void(CLAP_CALL* reset)(const Plugin* plugin);
    std::int32_t(CLAP_CALL* process)(const Plugin* plugin, const Process* process);
    const void*(CLAP_CALL* get_extension)(const Plugin* plugin, const char* id);
    void(CLAP_CALL* on_main_thread)(const Plugin* plugin);
};

// --- Streams, for the state.

struct IStream {
    void* ctx;
    // Bytes read; 0 at the end, -1 on an error.
    std::int64_t(CLAP_CALL* read)(const IStream* stream, void* buffer, std::uint64_t size);
};

struct OStream {
    void* ctx;
    // Bytes written; -1 on an error.
    std::int64_t(CLAP_CALL* write)(const OStream* stream, const void* buffer, std::uint64_t size);
};

} // namespace clap
