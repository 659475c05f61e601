// The sizes and field offsets of every record declared in clap_abi.h and clap_extensions.h, as
// hosts built against the format's own headers lay them out: in 64-bit builds (Linux and
// Windows) and in 32-bit Windows builds. Every build of the plug-in compiles these checks.
#include "formats/clap/abi/clap_extensions.h"

#include <cstddef>
#include <cstdint>

#if !defined(_WIN32) && UINTPTR_MAX <= 0xFFFFFFFFu
// 32-bit Linux aligns doubles inside records to 4 bytes; its layouts are not pinned here.
#error "CLAP layouts are pinned for 64-bit targets and 32-bit Windows"
#endif

namespace clap {
namespace {

// The value for 64-bit builds, or for 32-bit Windows.
constexpr std::size_t layout(std::size_t wide, std::size_t narrow) {
    // The pointer size alone picks the column. The #error above has already stopped 32-bit targets
    // other than Windows, so a pointer that is not 8 bytes wide means 32-bit Windows. layout(16,
    // 12), for example, is 16 in 64-bit builds and 12 there.
    return sizeof(void*) == 8 ? wide : narrow;
}

// clap_abi.h
static_assert(sizeof(Version) == layout(12, 12), "Version");
// Three 4-byte numbers and no pointer, hence equal columns. Records that begin with a Version
// build on this: their next field starts at 12, or at 16 where pointers need 8-byte alignment.
static_assert(offsetof(Version, major) == layout(0, 0), "Version");
static_assert(offsetof(Version, minor) == layout(4, 4), "Version");
static_assert(offsetof(Version, revision) == layout(8, 8), "Version");

// The Version ends at 12, and 64-bit builds add 4 bytes of padding before the first pointer. Nine
// pointers follow: 16 + 9 * 8 = 88, or 12 + 9 * 4 = 48.
static_assert(sizeof(PluginDescriptor) == layout(88, 48), "PluginDescriptor");
// The message names only the record, so it is the line of a failed check that tells which field
// has moved. One field inserted early makes the checks after it fail too; start with the first
// failure.
static_assert(offsetof(PluginDescriptor, clap_version) == layout(0, 0), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, id) == layout(16, 12), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, name) == layout(24, 16), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, vendor) == layout(32, 20), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, url) == layout(40, 24), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, manual_url) == layout(48, 28), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, support_url) == layout(56, 32), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, version) == layout(64, 36), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, description) == layout(72, 40), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, features) == layout(80, 44), "PluginDescriptor");

// The host finds this record as an exported symbol and reads it before it has called anything in
// the plug-in, so a shifted init would be the first call to go wrong. Size: 16 + 3 * 8 = 40, or 12
// + 3 * 4 = 24.
static_assert(sizeof(PluginEntry) == layout(40, 24), "PluginEntry");
static_assert(offsetof(PluginEntry, clap_version) == layout(0, 0), "PluginEntry");
static_assert(offsetof(PluginEntry, init) == layout(16, 12), "PluginEntry");
static_assert(offsetof(PluginEntry, deinit) == layout(24, 16), "PluginEntry");
static_assert(offsetof(PluginEntry, get_factory) == layout(32, 20), "PluginEntry");

// Function pointers only, so each offset is the position times the pointer size: create_plugin is
// third, at 2 * 8 = 16 or 2 * 4 = 8.
static_assert(sizeof(PluginFactory) == layout(24, 12), "PluginFactory");
static_assert(offsetof(PluginFactory, get_plugin_count) == layout(0, 0), "PluginFactory");
static_assert(offsetof(PluginFactory, get_plugin_descriptor) == layout(8, 4), "PluginFactory");
static_assert(offsetof(PluginFactory, create_plugin) == layout(16, 8), "PluginFactory");

// This record is filled by the host and read by the plug-in, so a wrong offset here makes the
// plug-in call the wrong host function. It adds up as PluginDescriptor does: a Version and nine
// pointers.
static_assert(sizeof(Host) == layout(88, 48), "Host");
static_assert(offsetof(Host, clap_version) == layout(0, 0), "Host");
static_assert(offsetof(Host, host_data) == layout(16, 12), "Host");
static_assert(offsetof(Host, name) == layout(24, 16), "Host");
static_assert(offsetof(Host, vendor) == layout(32, 20), "Host");
static_assert(offsetof(Host, url) == layout(40, 24), "Host");
static_assert(offsetof(Host, version) == layout(48, 28), "Host");
static_assert(offsetof(Host, get_extension) == layout(56, 32), "Host");
static_assert(offsetof(Host, request_restart) == layout(64, 36), "Host");
static_assert(offsetof(Host, request_process) == layout(72, 40), "Host");
static_assert(offsetof(Host, request_callback) == layout(80, 44), "Host");

// Fixed-width integers only, so both columns agree: two of 4 bytes, two of 2 bytes and one more of
// 4 make 16. The event records below start their own fields at that offset.
static_assert(sizeof(EventHeader) == layout(16, 16), "EventHeader");
// Holds the size of the whole event and not of the header, so the sizeof checks on the events
// matter to whoever fills this in: 40 for an EventNote, for example.
static_assert(offsetof(EventHeader, size) == layout(0, 0), "EventHeader");
static_assert(offsetof(EventHeader, time) == layout(4, 4), "EventHeader");
static_assert(offsetof(EventHeader, space_id) == layout(8, 8), "EventHeader");
static_assert(offsetof(EventHeader, type) == layout(10, 10), "EventHeader");
static_assert(offsetof(EventHeader, flags) == layout(12, 12), "EventHeader");

static_assert(sizeof(EventNote) == layout(40, 40), "EventNote");
// The header has to come first in each event: lists hand out pointers to an EventHeader, which are
// cast to the full event once space_id and type have been checked.
static_assert(offsetof(EventNote, header) == layout(0, 0), "EventNote");
static_assert(offsetof(EventNote, note_id) == layout(16, 16), "EventNote");
static_assert(offsetof(EventNote, port_index) == layout(20, 20), "EventNote");
static_assert(offsetof(EventNote, channel) == layout(22, 22), "EventNote");
static_assert(offsetof(EventNote, key) == layout(24, 24), "EventNote");
// key is a 2-byte field that ends at 26, and the double needs 8-byte alignment, so 6 bytes of
// padding come before velocity in both columns.
static_assert(offsetof(EventNote, velocity) == layout(32, 32), "EventNote");

// The pointer in the middle makes this event differ between builds, unlike EventNote. A size
// written as a plain number would therefore be right in one column only; sizeof has to be used.
static_assert(sizeof(EventParamValue) == layout(56, 48), "EventParamValue");
static_assert(offsetof(EventParamValue, header) == layout(0, 0), "EventParamValue");
static_assert(offsetof(EventParamValue, param_id) == layout(16, 16), "EventParamValue");
// param_id ends at 20. A 4-byte pointer can follow at once, while an 8-byte one has to wait until
// 24.
static_assert(offsetof(EventParamValue, cookie) == layout(24, 20), "EventParamValue");
static_assert(offsetof(EventParamValue, note_id) == layout(32, 24), "EventParamValue");
static_assert(offsetof(EventParamValue, port_index) == layout(36, 28), "EventParamValue");
static_assert(offsetof(EventParamValue, channel) == layout(38, 30), "EventParamValue");
static_assert(offsetof(EventParamValue, key) == layout(40, 32), "EventParamValue");
// key ends at 42 or 34, and the double moves up to the next multiple of 8: 48 or 40. With its own
// 8 bytes the record ends at 56 or 48.
static_assert(offsetof(EventParamValue, value) == layout(48, 40), "EventParamValue");

// With nothing wider than 4 bytes, the record needs no padding at its end: 16 + 4 = 20.
static_assert(sizeof(EventParamGesture) == layout(20, 20), "EventParamGesture");
static_assert(offsetof(EventParamGesture, header) == layout(0, 0), "EventParamGesture");
static_assert(offsetof(EventParamGesture, param_id) == layout(16, 16), "EventParamGesture");

static_assert(sizeof(EventMidi) == layout(24, 24), "EventMidi");
static_assert(offsetof(EventMidi, header) == layout(0, 0), "EventMidi");
static_assert(offsetof(EventMidi, port_index) == layout(16, 16), "EventMidi");
// The bytes follow the 2-byte port_index directly. Three of them end at 21, and the record is
// padded to 24 because the header needs 4-byte alignment.
static_assert(offsetof(EventMidi, data) == layout(18, 18), "EventMidi");

// A context pointer and two function pointers. Whoever implements the list gets the list itself as
// an argument and finds its own data through ctx.
static_assert(sizeof(InputEvents) == layout(24, 12), "InputEvents");
static_assert(offsetof(InputEvents, ctx) == layout(0, 0), "InputEvents");
static_assert(offsetof(InputEvents, size) == layout(8, 4), "InputEvents");
static_assert(offsetof(InputEvents, get) == layout(16, 8), "InputEvents");

// One function fewer than InputEvents, so try_push stands where size does in that record; the two
// types cannot stand in for each other.
static_assert(sizeof(OutputEvents) == layout(16, 8), "OutputEvents");
static_assert(offsetof(OutputEvents, ctx) == layout(0, 0), "OutputEvents");
static_assert(offsetof(OutputEvents, try_push) == layout(8, 4), "OutputEvents");

// Process points to arrays of these, so the size is also the step from one port to the next: the
// second port starts at byte 32, or at byte 24 in 32-bit Windows builds. A wrong size would spoil
// each port after the first.
static_assert(sizeof(AudioBuffer) == layout(32, 24), "AudioBuffer");
static_assert(offsetof(AudioBuffer, data32) == layout(0, 0), "AudioBuffer");
static_assert(offsetof(AudioBuffer, data64) == layout(8, 4), "AudioBuffer");
static_assert(offsetof(AudioBuffer, channel_count) == layout(16, 8), "AudioBuffer");
static_assert(offsetof(AudioBuffer, latency) == layout(20, 12), "AudioBuffer");
// A 64-bit mask needs an offset that is a multiple of 8. Both columns reach one without padding: 8
// + 8 + 4 + 4 = 24 and 4 + 4 + 4 + 4 = 16.
static_assert(offsetof(AudioBuffer, constant_mask) == layout(24, 16), "AudioBuffer");

// steady_time is 8 bytes wide in both builds, which gives the record 8-byte alignment even on
// 32-bit Windows; its 40 bytes there are already a multiple of 8.
static_assert(sizeof(Process) == layout(64, 40), "Process");
static_assert(offsetof(Process, steady_time) == layout(0, 0), "Process");
static_assert(offsetof(Process, frames_count) == layout(8, 8), "Process");
// frames_count ends at 12. A 4-byte pointer fits there, while 64-bit builds leave 4 bytes empty
// and go on at 16.
static_assert(offsetof(Process, transport) == layout(16, 12), "Process");
static_assert(offsetof(Process, audio_inputs) == layout(24, 16), "Process");
static_assert(offsetof(Process, audio_outputs) == layout(32, 20), "Process");
static_assert(offsetof(Process, audio_inputs_count) == layout(40, 24), "Process");
// The two counts lie next to each other, 4 bytes each, so in 64-bit builds they fill 8 bytes
// together and in_events follows at 48 without a gap.
static_assert(offsetof(Process, audio_outputs_count) == layout(44, 28), "Process");
static_assert(offsetof(Process, in_events) == layout(48, 32), "Process");
static_assert(offsetof(Process, out_events) == layout(56, 36), "Process");

// Twelve pointers, two for data and ten for functions: 12 * 8 = 96, or 12 * 4 = 48. The host calls
// the plug-in through these offsets, so two functions that swapped places would be called for each
// other without any warning at run time.
static_assert(sizeof(Plugin) == layout(96, 48), "Plugin");
static_assert(offsetof(Plugin, desc) == layout(0, 0), "Plugin");
static_assert(offsetof(Plugin, plugin_data) == layout(8, 4), "Plugin");
static_assert(offsetof(Plugin, init) == layout(16, 8), "Plugin");
static_assert(offsetof(Plugin, destroy) == layout(24, 12), "Plugin");
static_assert(offsetof(Plugin, activate) == layout(32, 16), "Plugin");
static_assert(offsetof(Plugin, deactivate) == layout(40, 20), "Plugin");
static_assert(offsetof(Plugin, start_processing) == layout(48, 24), "Plugin");
static_assert(offsetof(Plugin, stop_processing) == layout(56, 28), "Plugin");
static_assert(offsetof(Plugin, reset) == layout(64, 32), "Plugin");
static_assert(offsetof(Plugin, process) == layout(72, 36), "Plugin");
static_assert(offsetof(Plugin, get_extension) == layout(80, 40), "Plugin");
static_assert(offsetof(Plugin, on_main_thread) == layout(88, 44), "Plugin");

// The streams are the host's, and PluginState uses them to load and save. Both have the same
// shape, so these checks cannot tell one from the other; only the types keep read and write apart.
static_assert(sizeof(IStream) == layout(16, 8), "IStream");
static_assert(offsetof(IStream, ctx) == layout(0, 0), "IStream");
static_assert(offsetof(IStream, read) == layout(8, 4), "IStream");

static_assert(sizeof(OStream) == layout(16, 8), "OStream");
static_assert(offsetof(OStream, ctx) == layout(0, 0), "OStream");
static_assert(offsetof(OStream, write) == layout(8, 4), "OStream");

// clap_extensions.h

static_assert(sizeof(AudioPortInfo) == layout(288, 276), "AudioPortInfo");
// The 4-byte id is followed by the name, which takes 256 bytes: 4 + 256 = 260, where flags starts.
// A change to kNameSize would show up here and in the other records that hold a name.
static_assert(offsetof(AudioPortInfo, id) == layout(0, 0), "AudioPortInfo");
static_assert(offsetof(AudioPortInfo, name) == layout(4, 4), "AudioPortInfo");
static_assert(offsetof(AudioPortInfo, flags) == layout(260, 260), "AudioPortInfo");
static_assert(offsetof(AudioPortInfo, channel_count) == layout(264, 264), "AudioPortInfo");
// channel_count ends at 268, which is a multiple of 4 but not of 8, so 64-bit builds add 4 bytes
// before the pointer.
static_assert(offsetof(AudioPortInfo, port_type) == layout(272, 268), "AudioPortInfo");
// This Id ends at 284 in 64-bit builds, and the record is padded to 288 to keep its pointer
// aligned. On 32-bit Windows it ends at 276, which is the full size.
static_assert(offsetof(AudioPortInfo, in_place_pair) == layout(280, 272), "AudioPortInfo");

// The checks cover where each function pointer lies and not its arguments: a changed parameter
// list would still pass here, so signatures have to be compared with the format by hand.
static_assert(sizeof(PluginAudioPorts) == layout(16, 8), "PluginAudioPorts");
static_assert(offsetof(PluginAudioPorts, count) == layout(0, 0), "PluginAudioPorts");
static_assert(offsetof(PluginAudioPorts, get) == layout(8, 4), "PluginAudioPorts");

// Three 4-byte fields and a 256-byte name make 12 + 256 = 268 in both columns. Unlike
// AudioPortInfo, the name comes last here.
static_assert(sizeof(NotePortInfo) == layout(268, 268), "NotePortInfo");
static_assert(offsetof(NotePortInfo, id) == layout(0, 0), "NotePortInfo");
static_assert(offsetof(NotePortInfo, supported_dialects) == layout(4, 4), "NotePortInfo");
static_assert(offsetof(NotePortInfo, preferred_dialect) == layout(8, 8), "NotePortInfo");
static_assert(offsetof(NotePortInfo, name) == layout(12, 12), "NotePortInfo");

static_assert(sizeof(PluginNotePorts) == layout(16, 8), "PluginNotePorts");
static_assert(offsetof(PluginNotePorts, count) == layout(0, 0), "PluginNotePorts");
static_assert(offsetof(PluginNotePorts, get) == layout(8, 4), "PluginNotePorts");

// The same total in both columns, though the fields inside differ: name and module start 4 bytes
// earlier on 32-bit Windows, so the size check alone would not prove the layout.
static_assert(sizeof(ParamInfo) == layout(1320, 1320), "ParamInfo");
static_assert(offsetof(ParamInfo, id) == layout(0, 0), "ParamInfo");
static_assert(offsetof(ParamInfo, flags) == layout(4, 4), "ParamInfo");
static_assert(offsetof(ParamInfo, cookie) == layout(8, 8), "ParamInfo");
static_assert(offsetof(ParamInfo, name) == layout(16, 12), "ParamInfo");
static_assert(offsetof(ParamInfo, module) == layout(272, 268), "ParamInfo");
// module takes 1024 bytes. In 64-bit builds it ends at 272 + 1024 = 1296, a multiple of 8. On
// 32-bit Windows it ends at 1292, and 4 bytes of padding bring the double to the same 1296.
static_assert(offsetof(ParamInfo, min_value) == layout(1296, 1296), "ParamInfo");
static_assert(offsetof(ParamInfo, max_value) == layout(1304, 1304), "ParamInfo");
static_assert(offsetof(ParamInfo, default_value) == layout(1312, 1312), "ParamInfo");

// Six function pointers: 48 or 24 bytes. The order is part of the format, so a function cannot be
// moved next to a related one for the sake of reading.
static_assert(sizeof(PluginParams) == layout(48, 24), "PluginParams");
static_assert(offsetof(PluginParams, count) == layout(0, 0), "PluginParams");
static_assert(offsetof(PluginParams, get_info) == layout(8, 4), "PluginParams");
static_assert(offsetof(PluginParams, get_value) == layout(16, 8), "PluginParams");
static_assert(offsetof(PluginParams, value_to_text) == layout(24, 12), "PluginParams");
static_assert(offsetof(PluginParams, text_to_value) == layout(32, 16), "PluginParams");
static_assert(offsetof(PluginParams, flush) == layout(40, 20), "PluginParams");

// Here the host supplies the record and the plug-in calls through it, so the offsets have to match
// memory that this build did not lay out.
static_assert(sizeof(HostParams) == layout(24, 12), "HostParams");
static_assert(offsetof(HostParams, rescan) == layout(0, 0), "HostParams");
static_assert(offsetof(HostParams, clear) == layout(8, 4), "HostParams");
static_assert(offsetof(HostParams, request_flush) == layout(16, 8), "HostParams");

// save comes before load. The two take different stream types, but as pointers they have the same
// size, so only the named offsets would show a swap.
static_assert(sizeof(PluginState) == layout(16, 8), "PluginState");
static_assert(offsetof(PluginState, save) == layout(0, 0), "PluginState");
static_assert(offsetof(PluginState, load) == layout(8, 4), "PluginState");

// With a single pointer the size check does the work: it fails if a second member is added, which
// the offset check at 0 would not notice.
static_assert(sizeof(HostState) == layout(8, 4), "HostState");
static_assert(offsetof(HostState, mark_dirty) == layout(0, 0), "HostState");

static_assert(sizeof(PluginLatency) == layout(8, 4), "PluginLatency");
static_assert(offsetof(PluginLatency, get) == layout(0, 0), "PluginLatency");

static_assert(sizeof(Window) == layout(16, 8), "Window");
static_assert(offsetof(Window, api) == layout(0, 0), "Window");
// The members of the union share one offset. An unsigned long has 4 bytes on 64-bit Windows and 8
// on 64-bit Linux, but the pointers beside it keep the union at 8 bytes, so a single wide column
// serves both.
static_assert(offsetof(Window, x11) == layout(8, 4), "Window");
static_assert(offsetof(Window, win32) == layout(8, 4), "Window");
static_assert(offsetof(Window, ptr) == layout(8, 4), "Window");

static_assert(sizeof(GuiResizeHints) == layout(12, 12), "GuiResizeHints");
// The flags are one byte each, at 0, 1 and 2. One byte of padding follows, so that the first
// 4-byte number starts at 4, and the total is 12 in both columns.
static_assert(offsetof(GuiResizeHints, can_resize_horizontally) == layout(0, 0), "GuiResizeHints");
static_assert(offsetof(GuiResizeHints, can_resize_vertically) == layout(1, 1), "GuiResizeHints");
static_assert(offsetof(GuiResizeHints, preserve_aspect_ratio) == layout(2, 2), "GuiResizeHints");
static_assert(offsetof(GuiResizeHints, aspect_ratio_width) == layout(4, 4), "GuiResizeHints");
static_assert(offsetof(GuiResizeHints, aspect_ratio_height) == layout(8, 8), "GuiResizeHints");

// Fifteen function pointers: 15 * 8 = 120, or 15 * 4 = 60. Functions the plug-in has no use for
// still keep their place, or the ones after them would move.
static_assert(sizeof(PluginGui) == layout(120, 60), "PluginGui");
static_assert(offsetof(PluginGui, is_api_supported) == layout(0, 0), "PluginGui");
static_assert(offsetof(PluginGui, get_preferred_api) == layout(8, 4), "PluginGui");
static_assert(offsetof(PluginGui, create) == layout(16, 8), "PluginGui");
static_assert(offsetof(PluginGui, destroy) == layout(24, 12), "PluginGui");
static_assert(offsetof(PluginGui, set_scale) == layout(32, 16), "PluginGui");
static_assert(offsetof(PluginGui, get_size) == layout(40, 20), "PluginGui");
static_assert(offsetof(PluginGui, can_resize) == layout(48, 24), "PluginGui");
static_assert(offsetof(PluginGui, get_resize_hints) == layout(56, 28), "PluginGui");
static_assert(offsetof(PluginGui, adjust_size) == layout(64, 32), "PluginGui");
static_assert(offsetof(PluginGui, set_size) == layout(72, 36), "PluginGui");
static_assert(offsetof(PluginGui, set_parent) == layout(80, 40), "PluginGui");
static_assert(offsetof(PluginGui, set_transient) == layout(88, 44), "PluginGui");
static_assert(offsetof(PluginGui, suggest_title) == layout(96, 48), "PluginGui");
static_assert(offsetof(PluginGui, show) == layout(104, 52), "PluginGui");
static_assert(offsetof(PluginGui, hide) == layout(112, 56), "PluginGui");

// Five function pointers, 40 or 20 bytes, with closed as the last: 4 * 8 = 32, or 4 * 4 = 16.
static_assert(sizeof(HostGui) == layout(40, 20), "HostGui");
static_assert(offsetof(HostGui, resize_hints_changed) == layout(0, 0), "HostGui");
static_assert(offsetof(HostGui, request_resize) == layout(8, 4), "HostGui");
static_assert(offsetof(HostGui, request_show) == layout(16, 8), "HostGui");
static_assert(offsetof(HostGui, request_hide) == layout(24, 12), "HostGui");
static_assert(offsetof(HostGui, closed) == layout(32, 16), "HostGui");

static_assert(sizeof(PluginTimerSupport) == layout(8, 4), "PluginTimerSupport");
static_assert(offsetof(PluginTimerSupport, on_timer) == layout(0, 0), "PluginTimerSupport");

// Both functions return bool and take the host first, so a swapped pair could go unnoticed by a
// reader; the offsets hold register_timer in front.
static_assert(sizeof(HostTimerSupport) == layout(16, 8), "HostTimerSupport");
static_assert(offsetof(HostTimerSupport, register_timer) == layout(0, 0), "HostTimerSupport");
static_assert(offsetof(HostTimerSupport, unregister_timer) == layout(8, 4), "HostTimerSupport");

// The two questions have the same signature, so the compiler would accept one in place of the
// other. Their order, main thread first, is held only by these offsets.
static_assert(sizeof(HostThreadCheck) == layout(16, 8), "HostThreadCheck");
static_assert(offsetof(HostThreadCheck, is_main_thread) == layout(0, 0), "HostThreadCheck");
static_assert(offsetof(HostThreadCheck, is_audio_thread) == layout(8, 4), "HostThreadCheck");

static_assert(sizeof(UniversalPluginId) == layout(16, 8), "UniversalPluginId");
static_assert(offsetof(UniversalPluginId, abi) == layout(0, 0), "UniversalPluginId");
static_assert(offsetof(UniversalPluginId, id) == layout(8, 4), "UniversalPluginId");

// One data pointer and ten function pointers: 11 * 8 = 88, or 11 * 4 = 44.
static_assert(sizeof(PresetMetadataReceiver) == layout(88, 44), "PresetMetadataReceiver");
static_assert(offsetof(PresetMetadataReceiver, receiver_data) == layout(0, 0),
              "PresetMetadataReceiver");
static_assert(offsetof(PresetMetadataReceiver, on_error) == layout(8, 4), "PresetMetadataReceiver");
static_assert(offsetof(PresetMetadataReceiver, begin_preset) == layout(16, 8),
              "PresetMetadataReceiver");
static_assert(offsetof(PresetMetadataReceiver, add_plugin_id) == layout(24, 12),
              "PresetMetadataReceiver");
static_assert(offsetof(PresetMetadataReceiver, set_soundpack_id) == layout(32, 16),
              "PresetMetadataReceiver");
static_assert(offsetof(PresetMetadataReceiver, set_flags) == layout(40, 20),
              "PresetMetadataReceiver");
static_assert(offsetof(PresetMetadataReceiver, add_creator) == layout(48, 24),
              "PresetMetadataReceiver");
static_assert(offsetof(PresetMetadataReceiver, set_description) == layout(56, 28),
              "PresetMetadataReceiver");
// The two 64-bit timestamps are arguments of the function and not fields, so they add nothing to
// the record and the steps stay at one pointer.
static_assert(offsetof(PresetMetadataReceiver, set_timestamps) == layout(64, 32),
              "PresetMetadataReceiver");
static_assert(offsetof(PresetMetadataReceiver, add_feature) == layout(72, 36),
              "PresetMetadataReceiver");
static_assert(offsetof(PresetMetadataReceiver, add_extra_info) == layout(80, 40),
              "PresetMetadataReceiver");

static_assert(sizeof(PresetFiletype) == layout(24, 12), "PresetFiletype");
static_assert(offsetof(PresetFiletype, name) == layout(0, 0), "PresetFiletype");
static_assert(offsetof(PresetFiletype, description) == layout(8, 4), "PresetFiletype");
static_assert(offsetof(PresetFiletype, file_extension) == layout(16, 8), "PresetFiletype");

// Two 4-byte numbers, each followed by a pointer. In 64-bit builds both leave a gap of 4 bytes,
// giving 32; on 32-bit Windows the four fields are packed into 16.
static_assert(sizeof(PresetLocation) == layout(32, 16), "PresetLocation");
static_assert(offsetof(PresetLocation, flags) == layout(0, 0), "PresetLocation");
static_assert(offsetof(PresetLocation, name) == layout(8, 4), "PresetLocation");
// A 4-byte number in an 8-byte place in 64-bit builds: it ends at 20, and location waits until 24.
static_assert(offsetof(PresetLocation, kind) == layout(16, 8), "PresetLocation");
static_assert(offsetof(PresetLocation, location) == layout(24, 12), "PresetLocation");

// A Version and three pointers: 12 bytes, padded to 16 in 64-bit builds, then 16 + 24 = 40 or 12 +
// 12 = 24.
static_assert(sizeof(PresetProviderDescriptor) == layout(40, 24), "PresetProviderDescriptor");
static_assert(offsetof(PresetProviderDescriptor, clap_version) == layout(0, 0),
              "PresetProviderDescriptor");
static_assert(offsetof(PresetProviderDescriptor, id) == layout(16, 12), "PresetProviderDescriptor");
static_assert(offsetof(PresetProviderDescriptor, name) == layout(24, 16),
              "PresetProviderDescriptor");
static_assert(offsetof(PresetProviderDescriptor, vendor) == layout(32, 20),
              "PresetProviderDescriptor");

// Six pointers. desc comes first and provider_data second, the same start as in Plugin, but the
// functions that follow are different ones.
static_assert(sizeof(PresetProvider) == layout(48, 24), "PresetProvider");
static_assert(offsetof(PresetProvider, desc) == layout(0, 0), "PresetProvider");
static_assert(offsetof(PresetProvider, provider_data) == layout(8, 4), "PresetProvider");
static_assert(offsetof(PresetProvider, init) == layout(16, 8), "PresetProvider");
static_assert(offsetof(PresetProvider, destroy) == layout(24, 12), "PresetProvider");
static_assert(offsetof(PresetProvider, get_metadata) == layout(32, 16), "PresetProvider");
static_assert(offsetof(PresetProvider, get_extension) == layout(40, 20), "PresetProvider");

// A Version and nine pointers again, so the size equals that of Host and PluginDescriptor. Equal
// sizes say nothing about the fields, which is why each offset is checked as well.
static_assert(sizeof(PresetIndexer) == layout(88, 48), "PresetIndexer");
static_assert(offsetof(PresetIndexer, clap_version) == layout(0, 0), "PresetIndexer");
static_assert(offsetof(PresetIndexer, name) == layout(16, 12), "PresetIndexer");
static_assert(offsetof(PresetIndexer, vendor) == layout(24, 16), "PresetIndexer");
static_assert(offsetof(PresetIndexer, url) == layout(32, 20), "PresetIndexer");
static_assert(offsetof(PresetIndexer, version) == layout(40, 24), "PresetIndexer");
static_assert(offsetof(PresetIndexer, indexer_data) == layout(48, 28), "PresetIndexer");
static_assert(offsetof(PresetIndexer, declare_filetype) == layout(56, 32), "PresetIndexer");
static_assert(offsetof(PresetIndexer, declare_location) == layout(64, 36), "PresetIndexer");
// The pointer to the incomplete PresetSoundpack is only an argument here, so this layout can be
// checked without knowing that type.
static_assert(offsetof(PresetIndexer, declare_soundpack) == layout(72, 40), "PresetIndexer");
static_assert(offsetof(PresetIndexer, get_extension) == layout(80, 44), "PresetIndexer");

// The same size as PluginFactory, and like it a count, a descriptor lookup and a create function,
// in that order; the signatures differ, so the host must ask for each by its own identifier.
static_assert(sizeof(PresetDiscoveryFactory) == layout(24, 12), "PresetDiscoveryFactory");
static_assert(offsetof(PresetDiscoveryFactory, count) == layout(0, 0), "PresetDiscoveryFactory");
static_assert(offsetof(PresetDiscoveryFactory, get_descriptor) == layout(8, 4),
              "PresetDiscoveryFactory");
static_assert(offsetof(PresetDiscoveryFactory, create) == layout(16, 8), "PresetDiscoveryFactory");

static_assert(sizeof(PluginPresetLoad) == layout(8, 4), "PluginPresetLoad");
static_assert(offsetof(PluginPresetLoad, from_location) == layout(0, 0), "PluginPresetLoad");

// Two function pointers of the host, with on_error in front of loaded. Swapped, a successful load
// would be reported as an error with arguments that were never passed.
static_assert(sizeof(HostPresetLoad) == layout(16, 8), "HostPresetLoad");
static_assert(offsetof(HostPresetLoad, on_error) == layout(0, 0), "HostPresetLoad");
static_assert(offsetof(HostPresetLoad, loaded) == layout(8, 4), "HostPresetLoad");

} // namespace
} // namespace clap
