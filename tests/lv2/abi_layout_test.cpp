// Our declarations of the LV2 interface against the system's LV2 headers: every record the
// bundle's binaries exchange with a host has the same size and field offsets, and every URI
// they compare is spelled as the LV2 headers spell it.
#include "formats/lv2/lv2_abi.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace {

// The check runs in the compiler, so a mismatch stops the build instead of failing a test. The
// stringized type name becomes the message. It takes any complete type, so the enums and the plain
// integer below go through it too; for a struct, equal size alone says nothing about the order of
// the fields, hence the macro that follows.
#define SAME_SIZE(ours, theirs) static_assert(sizeof(ours) == sizeof(theirs), #ours)
// The two field names are separate arguments because the spellings differ, as in connectPort
// against connect_port. A failure names our side: the first use below would print
// lv2::Feature.uri.
#define SAME_OFFSET(ours, ourField, theirs, theirField)                                            \
    static_assert(offsetof(ours, ourField) == offsetof(theirs, theirField), #ours "." #ourField)

// Size and offsets are both needed. With 8-byte pointers each record is 16 bytes, uri at 0 and
// data at 8; swapping the two would keep the 16 but move uri to 8, and only the offset lines would
// notice.
SAME_SIZE(lv2::Feature, LV2_Feature);
SAME_OFFSET(lv2::Feature, uri, LV2_Feature, URI);
SAME_OFFSET(lv2::Feature, data, LV2_Feature, data);

// A host calls the plugin through this table by position. With 8-byte pointers run sits at offset
// 32, after the URI and three functions, so a member added or moved ahead of it would make the
// host call the wrong function.
SAME_SIZE(lv2::Descriptor, LV2_Descriptor);
SAME_OFFSET(lv2::Descriptor, uri, LV2_Descriptor, URI);
SAME_OFFSET(lv2::Descriptor, instantiate, LV2_Descriptor, instantiate);
SAME_OFFSET(lv2::Descriptor, connectPort, LV2_Descriptor, connect_port);
SAME_OFFSET(lv2::Descriptor, activate, LV2_Descriptor, activate);
SAME_OFFSET(lv2::Descriptor, run, LV2_Descriptor, run);
SAME_OFFSET(lv2::Descriptor, deactivate, LV2_Descriptor, deactivate);
SAME_OFFSET(lv2::Descriptor, cleanup, LV2_Descriptor, cleanup);
SAME_OFFSET(lv2::Descriptor, extensionData, LV2_Descriptor, extension_data);

// An integer has no fields to compare, so its size is the whole check here.
SAME_SIZE(lv2::Urid, LV2_URID);
SAME_SIZE(lv2::UridMap, LV2_URID_Map);
SAME_OFFSET(lv2::UridMap, handle, LV2_URID_Map, handle);
SAME_OFFSET(lv2::UridMap, map, LV2_URID_Map, map);

SAME_SIZE(lv2::Atom, LV2_Atom);
SAME_OFFSET(lv2::Atom, size, LV2_Atom, size);
SAME_OFFSET(lv2::Atom, type, LV2_Atom, type);
SAME_SIZE(lv2::AtomEvent, LV2_Atom_Event);
SAME_OFFSET(lv2::AtomEvent, frames, LV2_Atom_Event, time.frames);
SAME_OFFSET(lv2::AtomEvent, body, LV2_Atom_Event, body);
// Events follow this body in memory with no pointer to them, so its size decides where they are
// read. The atom header takes 8 bytes and the body 8 more, which puts the first event 16 bytes
// from the start of the sequence.
SAME_SIZE(lv2::AtomSequenceBody, LV2_Atom_Sequence_Body);
SAME_OFFSET(lv2::AtomSequenceBody, unit, LV2_Atom_Sequence_Body, unit);
SAME_OFFSET(lv2::AtomSequenceBody, pad, LV2_Atom_Sequence_Body, pad);
SAME_SIZE(lv2::AtomSequence, LV2_Atom_Sequence);
SAME_OFFSET(lv2::AtomSequence, atom, LV2_Atom_Sequence, atom);
SAME_OFFSET(lv2::AtomSequence, body, LV2_Atom_Sequence, body);

SAME_SIZE(lv2::AtomObjectBody, LV2_Atom_Object_Body);
SAME_OFFSET(lv2::AtomObjectBody, id, LV2_Atom_Object_Body, id);
SAME_OFFSET(lv2::AtomObjectBody, otype, LV2_Atom_Object_Body, otype);
// The value is itself an atom header, and its data comes straight after. Key and context take 4
// bytes each, so value must be at 8; a shift would make a reader take the wrong words as size and
// type.
SAME_SIZE(lv2::AtomPropertyBody, LV2_Atom_Property_Body);
SAME_OFFSET(lv2::AtomPropertyBody, key, LV2_Atom_Property_Body, key);
SAME_OFFSET(lv2::AtomPropertyBody, context, LV2_Atom_Property_Body, context);
SAME_OFFSET(lv2::AtomPropertyBody, value, LV2_Atom_Property_Body, value);

SAME_SIZE(lv2::StateInterface, LV2_State_Interface);
SAME_OFFSET(lv2::StateInterface, save, LV2_State_Interface, save);
SAME_OFFSET(lv2::StateInterface, restore, LV2_State_Interface, restore);
// The status is an enum that callbacks return by value, so its width must agree as well. Its
// numbers are compared in the first test below.
SAME_SIZE(lv2::StateStatus, LV2_State_Status);
SAME_SIZE(lv2::WorkerInterface, LV2_Worker_Interface);
SAME_OFFSET(lv2::WorkerInterface, work, LV2_Worker_Interface, work);
SAME_OFFSET(lv2::WorkerInterface, workResponse, LV2_Worker_Interface, work_response);
SAME_OFFSET(lv2::WorkerInterface, endRun, LV2_Worker_Interface, end_run);
SAME_SIZE(lv2::WorkerSchedule, LV2_Worker_Schedule);
SAME_OFFSET(lv2::WorkerSchedule, handle, LV2_Worker_Schedule, handle);
SAME_OFFSET(lv2::WorkerSchedule, scheduleWork, LV2_Worker_Schedule, schedule_work);
SAME_SIZE(lv2::WorkerStatus, LV2_Worker_Status);
// The two function pointers have equal size but take their arguments differently, one variadic and
// one as a va_list. Swapping them would leave the size intact and show only in the offsets.
SAME_SIZE(lv2::Log, LV2_Log_Log);
SAME_OFFSET(lv2::Log, handle, LV2_Log_Log, handle);
SAME_OFFSET(lv2::Log, printf, LV2_Log_Log, printf);
SAME_OFFSET(lv2::Log, vprintf, LV2_Log_Log, vprintf);

// The context enum is the first field of each option, so its width shifts everything behind it.
SAME_SIZE(lv2::OptionsContext, LV2_Options_Context);
// Options are passed as an array, which makes the size the stride from one to the next. With
// 8-byte pointers, five 4-byte fields end at 20, padding brings value to 24, and the record is 32
// bytes long.
SAME_SIZE(lv2::OptionsOption, LV2_Options_Option);
SAME_OFFSET(lv2::OptionsOption, context, LV2_Options_Option, context);
SAME_OFFSET(lv2::OptionsOption, subject, LV2_Options_Option, subject);
SAME_OFFSET(lv2::OptionsOption, key, LV2_Options_Option, key);
SAME_OFFSET(lv2::OptionsOption, size, LV2_Options_Option, size);
SAME_OFFSET(lv2::OptionsOption, type, LV2_Options_Option, type);
SAME_OFFSET(lv2::OptionsOption, value, LV2_Options_Option, value);
SAME_SIZE(lv2::OptionsInterface, LV2_Options_Interface);
SAME_OFFSET(lv2::OptionsInterface, get, LV2_Options_Interface, get);
SAME_OFFSET(lv2::OptionsInterface, set, LV2_Options_Interface, set);

// This is the UI's own table of entry points, again called by position.
SAME_SIZE(lv2::UiDescriptor, LV2UI_Descriptor);
SAME_OFFSET(lv2::UiDescriptor, uri, LV2UI_Descriptor, URI);
SAME_OFFSET(lv2::UiDescriptor, instantiate, LV2UI_Descriptor, instantiate);
SAME_OFFSET(lv2::UiDescriptor, cleanup, LV2UI_Descriptor, cleanup);
SAME_OFFSET(lv2::UiDescriptor, portEvent, LV2UI_Descriptor, port_event);
SAME_OFFSET(lv2::UiDescriptor, extensionData, LV2UI_Descriptor, extension_data);
SAME_SIZE(lv2::UiResize, LV2UI_Resize);
SAME_OFFSET(lv2::UiResize, handle, LV2UI_Resize, handle);
SAME_OFFSET(lv2::UiResize, uiResize, LV2UI_Resize, ui_resize);
SAME_SIZE(lv2::UiTouch, LV2UI_Touch);
SAME_OFFSET(lv2::UiTouch, handle, LV2UI_Touch, handle);
SAME_OFFSET(lv2::UiTouch, touch, LV2UI_Touch, touch);
SAME_SIZE(lv2::UiIdleInterface, LV2UI_Idle_Interface);
SAME_OFFSET(lv2::UiIdleInterface, idle, LV2UI_Idle_Interface, idle);

// The function types: a pointer of the system's type converts to ours only when they agree.
static_assert(std::is_same_v<std::remove_pointer_t<decltype(lv2::Descriptor::run)>,
                             std::remove_pointer_t<decltype(LV2_Descriptor::run)>>);
// Offsets can't see a changed parameter list, because function pointers of different signatures
// have the same size. Removing the pointer leaves the bare function types to compare.
static_assert(std::is_same_v<std::remove_pointer_t<decltype(lv2::UiDescriptor::portEvent)>,
                             std::remove_pointer_t<decltype(LV2UI_Descriptor::port_event)>>);
static_assert(std::is_same_v<lv2::UiWriteFunction, LV2UI_Write_Function>);

// Layout checks don't cover the values of constants. The casts bring both sides to one integer
// type, so enums of different types can be compared.
TEST(Lv2Interface, NumbersAreTheSpecifications) {
    EXPECT_EQ(int(lv2::OptionsContext::instance), int(LV2_OPTIONS_INSTANCE));
    EXPECT_EQ(int(lv2::OptionsContext::port), int(LV2_OPTIONS_PORT));
    EXPECT_EQ(lv2::kOptionsSuccess, std::uint32_t(LV2_OPTIONS_SUCCESS));
    EXPECT_EQ(lv2::kOptionsErrorBadKey, std::uint32_t(LV2_OPTIONS_ERR_BAD_KEY));
    EXPECT_EQ(lv2::kOptionsErrorBadValue, std::uint32_t(LV2_OPTIONS_ERR_BAD_VALUE));
    // These are flags that are combined with a bitwise or, so each must match bit for bit.
    EXPECT_EQ(lv2::kStateIsPod, std::uint32_t(LV2_STATE_IS_POD));
    EXPECT_EQ(lv2::kStateIsPortable, std::uint32_t(LV2_STATE_IS_PORTABLE));
    EXPECT_EQ(std::uint32_t(lv2::kStateSuccess), std::uint32_t(LV2_STATE_SUCCESS));
    EXPECT_EQ(std::uint32_t(lv2::kStateErrorUnknown), std::uint32_t(LV2_STATE_ERR_UNKNOWN));
    EXPECT_EQ(std::uint32_t(lv2::kStateErrorBadType), std::uint32_t(LV2_STATE_ERR_BAD_TYPE));
    EXPECT_EQ(std::uint32_t(lv2::kWorkerSuccess), std::uint32_t(LV2_WORKER_SUCCESS));
    EXPECT_EQ(std::uint32_t(lv2::kWorkerErrorUnknown), std::uint32_t(LV2_WORKER_ERR_UNKNOWN));
    EXPECT_EQ(std::uint32_t(lv2::kWorkerErrorNoSpace), std::uint32_t(LV2_WORKER_ERR_NO_SPACE));
}

TEST(Lv2Interface, UrisAreSpelledAsTheSpecifications) {
    // A URI constant added to our header is covered only once it has a row here, our spelling
    // first.
    const std::pair<const char*, const char*> uris[] = {
        {lv2::uri::kUridMap, LV2_URID__map},
        {lv2::uri::kAtomSequence, LV2_ATOM__Sequence},
        {lv2::uri::kAtomInt, LV2_ATOM__Int},
        {lv2::uri::kAtomLong, LV2_ATOM__Long},
        {lv2::uri::kAtomBeatTime, LV2_ATOM__beatTime},
        {lv2::uri::kMidiEvent, LV2_MIDI__MidiEvent},
        {lv2::uri::kOptions, LV2_OPTIONS__options},
        {lv2::uri::kOptionsInterface, LV2_OPTIONS__interface},
        {lv2::uri::kMaxBlockLength, LV2_BUF_SIZE__maxBlockLength},
        {lv2::uri::kNominalBlockLength, LV2_BUF_SIZE__nominalBlockLength},
        {lv2::uri::kUiParent, LV2_UI__parent},
        {lv2::uri::kUiResize, LV2_UI__resize},
        {lv2::uri::kUiTouch, LV2_UI__touch},
        {lv2::uri::kUiIdleInterface, LV2_UI__idleInterface},
        {lv2::uri::kUiScaleFactor, LV2_UI__scaleFactor},
        {lv2::uri::kAtomFloat, LV2_ATOM__Float},
        {lv2::uri::kAtomObject, LV2_ATOM__Object},
        {lv2::uri::kAtomResource, LV2_ATOM__Resource},
        {lv2::uri::kAtomBlank, LV2_ATOM__Blank},
        {lv2::uri::kAtomUrid, LV2_ATOM__URID},
        {lv2::uri::kAtomPath, LV2_ATOM__Path},
        {lv2::uri::kAtomString, LV2_ATOM__String},
        {lv2::uri::kAtomChunk, LV2_ATOM__Chunk},
        {lv2::uri::kAtomBool, LV2_ATOM__Bool},
        {lv2::uri::kPatchSet, LV2_PATCH__Set},
        {lv2::uri::kPatchGet, LV2_PATCH__Get},
        {lv2::uri::kPatchProperty, LV2_PATCH__property},
        {lv2::uri::kPatchValue, LV2_PATCH__value},
        {lv2::uri::kStateInterface, LV2_STATE__interface},
        {lv2::uri::kWorkerInterface, LV2_WORKER__interface},
        {lv2::uri::kWorkerSchedule, LV2_WORKER__schedule},
        {lv2::uri::kLog, LV2_LOG__log},
        {lv2::uri::kLogError, LV2_LOG__Error},
    };
    // Wrapping both sides in std::string compares the characters; the bare pointers would compare
    // addresses. EXPECT_EQ doesn't end the test, so one run reports every misspelled URI.
    for (auto [ours, theirs] : uris)
        EXPECT_EQ(std::string(ours), std::string(theirs));
}

} // namespace
