// The CLAP extensions Talvo offers or asks its host for, and the preset-discovery factory, with
// their identifiers, flags and records (their layouts pinned in clap_layout.cpp).
#pragma once

#include "formats/clap/abi/clap_abi.h"

namespace clap {

// --- Audio ports.

constexpr const char kExtAudioPorts[] = "clap.audio-ports";
// A host compares port types by their characters, not by pointer. A port that reports this type
// has to report a channel_count of 2 as well.
constexpr const char kPortStereo[] = "stereo";
// Goes into AudioPortInfo::flags. The format allows one main port in each direction and expects it
// at index 0.
constexpr std::uint32_t kAudioPortIsMain = 1u << 0;

// The plug-in fills this for one port at a time. The name is stored inside the record, so longer
// text must be cut to kNameSize - 1 bytes to leave room for the terminator.
struct AudioPortInfo {
    Id id;
    char name[kNameSize];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;
    // The id of a port in the other direction that may share its buffer with this one, or the
    // format's invalid id when there is none.
    Id in_place_pair;
};

// Inputs and outputs are two separate lists chosen by isInput, so index starts at 0 in each and
// must stay below what count returns for the same direction.
struct PluginAudioPorts {
    std::uint32_t(CLAP_CALL* count)(const Plugin* plugin, bool isInput);
    bool(CLAP_CALL* get)(const Plugin* plugin, std::uint32_t index, bool isInput,
                         AudioPortInfo* info);
};

// --- Note ports.

constexpr const char kExtNotePorts[] = "clap.note-ports";
// The dialects are bits: a port that takes both CLAP and MIDI events reports 1 | 2 = 3 as
// supported_dialects, while preferred_dialect holds just one of the bits set there.
constexpr std::uint32_t kNoteDialectClap = 1u << 0;
constexpr std::uint32_t kNoteDialectMidi = 1u << 1;
constexpr std::uint32_t kNoteDialectMidiMpe = 1u << 2;
constexpr std::uint32_t kNoteDialectMidi2 = 1u << 3;

struct NotePortInfo {
    Id id;
    std::uint32_t supported_dialects;
    std::uint32_t preferred_dialect;
    char name[kNameSize];
};

struct PluginNotePorts {
    std::uint32_t(CLAP_CALL* count)(const Plugin* plugin, bool isInput);
    bool(CLAP_CALL* get)(const Plugin* plugin, std::uint32_t index, bool isInput,
                         NotePortInfo* info);
};

// --- Parameters.

constexpr const char kExtParams[] = "clap.params";

// Parameter flags.
constexpr std::uint32_t kParamIsStepped = 1u << 0;
// Bit 1 is skipped, as are others further down, because the format gives them to flags not
// declared here. The positions are fixed by the format and must not be closed up.
constexpr std::uint32_t kParamIsHidden = 1u << 2;
constexpr std::uint32_t kParamIsReadonly = 1u << 3;
constexpr std::uint32_t kParamIsAutomatable = 1u << 5;
constexpr std::uint32_t kParamIsModulatable = 1u << 10;
// Must be set together with kParamIsStepped, and value_to_text then has to give a text for each
// step between min_value and max_value.
constexpr std::uint32_t kParamIsEnum = 1u << 16;

// What the host is asked to read again.
constexpr std::uint32_t kParamRescanValues = 1u << 0;
constexpr std::uint32_t kParamRescanText = 1u << 1;
constexpr std::uint32_t kParamRescanInfo = 1u << 2;
// Needed when parameters are added or removed; the format permits it only while the plug-in is
// deactivated. The lighter requests above can be combined, so values and text together are 1 | 2 =
// 3.
constexpr std::uint32_t kParamRescanAll = 1u << 3;

// The id has to stay the same between sessions, because hosts store automation under it; the index
// passed to get_info is just a position in the list.
struct ParamInfo {
    Id id;
    std::uint32_t flags;
    // A pointer of the plug-in's own choosing that the host may hand back in
    // EventParamValue::cookie to spare a lookup by id. It can come back null, so the id must still
    // be enough.
    void* cookie;
    char name[kNameSize];
    // A path that groups parameters in the host's lists, with '/' between its levels.
    char module[kPathSize];
    double min_value;
    double max_value;
    double default_value;
};

struct PluginParams {
    std::uint32_t(CLAP_CALL* count)(const Plugin* plugin);
    bool(CLAP_CALL* get_info)(const Plugin* plugin, std::uint32_t index, ParamInfo* info);
    bool(CLAP_CALL* get_value)(const Plugin* plugin, Id paramId, double* value);
    // At most capacity bytes may be written to text, terminator included.
    bool(CLAP_CALL* value_to_text)(const Plugin* plugin, Id paramId, double value, char* text,
                                   std::uint32_t capacity);
    bool(CLAP_CALL* text_to_value)(const Plugin* plugin, Id paramId, const char* text,
                                   double* value);
    // Carries parameter changes in both directions while process is not running; the host must not
    // call the two at the same time.
    void(CLAP_CALL* flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

// The plug-in calls these on its host. request_flush asks for a later PluginParams::flush or
// process call, through which the plug-in's own changes then reach the host.
struct HostParams {
    void(CLAP_CALL* rescan)(const Host* host, std::uint32_t flags);
    void(CLAP_CALL* clear)(const Host* host, Id paramId, std::uint32_t flags);
    void(CLAP_CALL* request_flush)(const Host* host);
};

// --- State.

constexpr const char kExtState[] = "clap.state";

// Either stream may move fewer bytes than asked for in one call, so both directions have to loop
// until all the data is through.
struct PluginState {
    bool(CLAP_CALL* save)(const Plugin* plugin, const OStream* stream);
    bool(CLAP_CALL* load)(const Plugin* plugin, const IStream* stream);
};

struct HostState {
    void(CLAP_CALL* mark_dirty)(const Host* host);
};

// --- Latency.

constexpr const char kExtLatency[] = "clap.latency";

struct PluginLatency {
    std::uint32_t(CLAP_CALL* get)(const Plugin* plugin); // frames
};

// --- The editor window.

constexpr const char kExtGui[] = "clap.gui";
constexpr const char kWindowApiWin32[] = "win32";
constexpr const char kWindowApiX11[] = "x11";

// The api text decides which member of the union is valid, so compare it before reading a handle.
struct Window {
    const char* api;
    union {
        // X11 window ids are unsigned longs, which lets this be declared without the X11 headers;
        // win32 likewise holds an HWND without the Windows header.
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

// The two ratio numbers count only while preserve_aspect_ratio is true: with 16 and 9, a width of
// 1600 goes with a height of 900.
struct GuiResizeHints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};

// create comes first and destroy last. In between, an embedded editor gets its scale and size and
// then set_parent, while a floating one gets set_transient and suggest_title instead; show follows
// in both cases.
struct PluginGui {
    bool(CLAP_CALL* is_api_supported)(const Plugin* plugin, const char* api, bool isFloating);
    bool(CLAP_CALL* get_preferred_api)(const Plugin* plugin, const char** api, bool* isFloating);
    bool(CLAP_CALL* create)(const Plugin* plugin, const char* api, bool isFloating);
    void(CLAP_CALL* destroy)(const Plugin* plugin);
    bool(CLAP_CALL* set_scale)(const Plugin* plugin, double scale);
    bool(CLAP_CALL* get_size)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_CALL* can_resize)(const Plugin* plugin);
    bool(CLAP_CALL* get_resize_hints)(const Plugin* plugin, GuiResizeHints* hints);
    // Both pointers are read and written: the host passes the size it wants and gets back the
    // nearest one the editor accepts, which it can then give to set_size.
    bool(CLAP_CALL* adjust_size)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_CALL* set_size)(const Plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool(CLAP_CALL* set_parent)(const Plugin* plugin, const Window* window);
    bool(CLAP_CALL* set_transient)(const Plugin* plugin, const Window* window);
    void(CLAP_CALL* suggest_title)(const Plugin* plugin, const char* title);
    bool(CLAP_CALL* show)(const Plugin* plugin);
    bool(CLAP_CALL* hide)(const Plugin* plugin);
};

struct HostGui {
    void(CLAP_CALL* resize_hints_changed)(const Host* host);
    bool(CLAP_CALL* request_resize)(const Host* host, std::uint32_t width, std::uint32_t height);
    bool(CLAP_CALL* request_show)(const Host* host);
    bool(CLAP_CALL* request_hide)(const Host* host);
    // When wasDestroyed is true, the host still answers with PluginGui::destroy, so that call must
    // cope with a window that is already gone.
    void(CLAP_CALL* closed)(const Host* host, bool wasDestroyed);
};

// --- Timers of the host's main loop.

constexpr const char kExtTimerSupport[] = "clap.timer-support";

struct PluginTimerSupport {
    void(CLAP_CALL* on_timer)(const Plugin* plugin, Id timerId);
};

// register_timer writes the new id through timerId. The same id arrives in
// PluginTimerSupport::on_timer and is what unregister_timer takes, so the plug-in has to keep it.
struct HostTimerSupport {
    bool(CLAP_CALL* register_timer)(const Host* host, std::uint32_t periodMs, Id* timerId);
    bool(CLAP_CALL* unregister_timer)(const Host* host, Id timerId);
};

// --- Threads, as the host sees them.

constexpr const char kExtThreadCheck[] = "clap.thread-check";

struct HostThreadCheck {
    bool(CLAP_CALL* is_main_thread)(const Host* host);
    bool(CLAP_CALL* is_audio_thread)(const Host* host);
};

// --- Presets: the discovery factory and the plug-in's loading of what it listed.

constexpr const char kPresetDiscoveryFactoryId[] = "clap.preset-discovery-factory/2";
// The same factory under the name of its draft, which hosts of 2023 ask for.
constexpr const char kPresetDiscoveryFactoryIdCompat[] = "clap.preset-discovery-factory/draft-2";
// The extension that loads a listed preset also has two identifiers, and both must lead to the
// same PluginPresetLoad record.
constexpr const char kExtPresetLoad[] = "clap.preset-load/2";
constexpr const char kExtPresetLoadCompat[] = "clap.preset-load.draft/2";

// Where presets live: in files, or inside the plug-in itself (the location is then null).
constexpr std::uint32_t kPresetLocationFile = 0;
constexpr std::uint32_t kPresetLocationPlugin = 1;

// These bits are used in PresetLocation::flags for a whole location and in set_flags for a single
// preset. The location kinds above are plain values instead, to be compared and not masked.
constexpr std::uint32_t kPresetIsFactoryContent = 1u << 0;
constexpr std::uint32_t kPresetIsUserContent = 1u << 1;

using Timestamp = std::uint64_t; // seconds since 1970; 0 when unknown

struct UniversalPluginId {
    const char* abi; // "clap"
    const char* id;
};

// The host implements this and the provider calls it from get_metadata. Each begin_preset opens a
// new preset, and the calls after it describe that one until the next begin_preset.
struct PresetMetadataReceiver {
    void* receiver_data;
    void(CLAP_CALL* on_error)(const PresetMetadataReceiver* receiver, std::int32_t osError,
                              const char* message);
    // A false result tells the provider to stop. loadKey tells apart several presets in one
    // location and comes back later in PluginPresetLoad::from_location.
    bool(CLAP_CALL* begin_preset)(const PresetMetadataReceiver* receiver, const char* name,
                                  const char* loadKey);
    void(CLAP_CALL* add_plugin_id)(const PresetMetadataReceiver* receiver,
                                   const UniversalPluginId* pluginId);
    void(CLAP_CALL* set_soundpack_id)(const PresetMetadataReceiver* receiver,
                                      const char* soundpackId);
    void(CLAP_CALL* set_flags)(const PresetMetadataReceiver* receiver, std::uint32_t flags);
    void(CLAP_CALL* add_creator)(const PresetMetadataReceiver* receiver, const char* creator);
    void(CLAP_CALL* set_description)(const PresetMetadataReceiver* receiver,
                                     const char* description);
    void(CLAP_CALL* set_timestamps)(const PresetMetadataReceiver* receiver, Timestamp created,
                                    Timestamp modified);
    void(CLAP_CALL* add_feature)(const PresetMetadataReceiver* receiver, const char* feature);
    void(CLAP_CALL* add_extra_info)(const PresetMetadataReceiver* receiver, const char* key,
                                    const char* value);
};

struct PresetFiletype {
    const char* name;
    const char* description;
    // Written without the leading dot.
    const char* file_extension;
};

struct PresetLocation {
    std::uint32_t flags;
    const char* name;
    std::uint32_t kind;
    const char* location;
};

// Left incomplete because it is used only through a pointer, in PresetIndexer::declare_soundpack.
struct PresetSoundpack;

struct PresetProviderDescriptor {
    Version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
};

// init has to succeed before get_metadata is called, and it is where the provider declares its
// file types and locations on the indexer it was created with.
struct PresetProvider {
    const PresetProviderDescriptor* desc;
    void* provider_data;
    bool(CLAP_CALL* init)(const PresetProvider* provider);
    void(CLAP_CALL* destroy)(const PresetProvider* provider);
    bool(CLAP_CALL* get_metadata)(const PresetProvider* provider, std::uint32_t locationKind,
                                  const char* location, const PresetMetadataReceiver* receiver);
    const void*(CLAP_CALL* get_extension)(const PresetProvider* provider, const char* id);
};

// The host's side of discovery; a provider receives it through PresetDiscoveryFactory::create.
struct PresetIndexer {
    Version clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool(CLAP_CALL* declare_filetype)(const PresetIndexer* indexer, const PresetFiletype* filetype);
    bool(CLAP_CALL* declare_location)(const PresetIndexer* indexer, const PresetLocation* location);
    bool(CLAP_CALL* declare_soundpack)(const PresetIndexer* indexer,
                                       const PresetSoundpack* soundpack);
    const void*(CLAP_CALL* get_extension)(const PresetIndexer* indexer, const char* id);
};

struct PresetDiscoveryFactory {
    std::uint32_t(CLAP_CALL* count)(const PresetDiscoveryFactory* factory);
    const PresetProviderDescriptor*(CLAP_CALL* get_descriptor)(
        const PresetDiscoveryFactory* factory, std::uint32_t index);
    // providerId is the id from one of the descriptors. The provider returned is not yet
    // initialised, and the host ends it with its own destroy.
    const PresetProvider*(CLAP_CALL* create)(const PresetDiscoveryFactory* factory,
                                             const PresetIndexer* indexer, const char* providerId);
};

// Takes the same kind, location and loadKey that discovery reported, and answers through
// HostPresetLoad::loaded or on_error.
struct PluginPresetLoad {
    bool(CLAP_CALL* from_location)(const Plugin* plugin, std::uint32_t locationKind,
                                   const char* location, const char* loadKey);
};

struct HostPresetLoad {
    void(CLAP_CALL* on_error)(const Host* host, std::uint32_t locationKind, const char* location,
                              const char* loadKey, std::int32_t osError, const char* message);
    void(CLAP_CALL* loaded)(const Host* host, std::uint32_t locationKind, const char* location,
                            const char* loadKey);
};

} // namespace clap
