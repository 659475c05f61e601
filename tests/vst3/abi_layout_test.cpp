// Our VST 3 declarations against an independent set of them, DPF's "travesty": the same record
// sizes and offsets, the same interface IDs, and every method in the same place of its table.
#include "formats/vst3/abi/vst3_abi.h"

#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"
#include "travesty/host.h"
#include "travesty/message.h"
#include "travesty/unit.h"
#include "travesty/view.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// These are static asserts, so a mismatch stops the build and names our record. Equal sizes alone
// would let two fields change places or padding move, hence the field checks beside them.
#define SAME_RECORD(ours, theirs) static_assert(sizeof(ours) == sizeof(theirs), #ours)
#define SAME_FIELD(ours, field, theirs, theirField)                                                \
    static_assert(offsetof(ours, field) == offsetof(theirs, theirField), #ours "::" #field)

SAME_RECORD(vst3::PFactoryInfo, v3_factory_info);
SAME_FIELD(vst3::PFactoryInfo, flags, v3_factory_info, flags);
SAME_RECORD(vst3::PClassInfo, v3_class_info);
SAME_FIELD(vst3::PClassInfo, name, v3_class_info, name);
SAME_RECORD(vst3::PClassInfo2, v3_class_info_2);
SAME_FIELD(vst3::PClassInfo2, subCategories, v3_class_info_2, sub_categories);
SAME_FIELD(vst3::PClassInfo2, sdkVersion, v3_class_info_2, sdk_version);
SAME_RECORD(vst3::PClassInfoW, v3_class_info_3);
SAME_FIELD(vst3::PClassInfoW, vendor, v3_class_info_3, vendor);
SAME_FIELD(vst3::PClassInfoW, sdkVersion, v3_class_info_3, sdk_version);
SAME_RECORD(vst3::BusInfo, v3_bus_info);
SAME_FIELD(vst3::BusInfo, busType, v3_bus_info, bus_type);
SAME_RECORD(vst3::RoutingInfo, v3_routing_info);
SAME_RECORD(vst3::NoteOnEvent, v3_event_note_on);
SAME_FIELD(vst3::NoteOnEvent, noteId, v3_event_note_on, note_id);
SAME_RECORD(vst3::NoteOffEvent, v3_event_note_off);
SAME_FIELD(vst3::NoteOffEvent, tuning, v3_event_note_off, tuning);
SAME_RECORD(vst3::Event, v3_event);
SAME_FIELD(vst3::Event, type, v3_event, type);
SAME_FIELD(vst3::Event, noteOn, v3_event, note_on);
SAME_RECORD(vst3::ProcessSetup, v3_process_setup);
// Three 32-bit fields end at byte 12 and the double after them is aligned to 16, so this offset
// pins the padding as well as the order.
SAME_FIELD(vst3::ProcessSetup, sampleRate, v3_process_setup, sample_rate);
SAME_RECORD(vst3::AudioBusBuffers, v3_audio_bus_buffers);
SAME_FIELD(vst3::AudioBusBuffers, channelBuffers32, v3_audio_bus_buffers, channel_buffers_32);
SAME_RECORD(vst3::ProcessData, v3_process_data);
SAME_FIELD(vst3::ProcessData, inputParameterChanges, v3_process_data, input_params);
// The last pointer of the record: a field added, dropped or resized ahead of it moves this offset,
// unless padding takes up the change.
SAME_FIELD(vst3::ProcessData, processContext, v3_process_data, ctx);
SAME_RECORD(vst3::ParameterInfo, v3_param_info);
SAME_FIELD(vst3::ParameterInfo, defaultNormalizedValue, v3_param_info, default_normalised_value);
SAME_FIELD(vst3::ParameterInfo, flags, v3_param_info, flags);
SAME_RECORD(vst3::UnitInfo, v3_unit_info);
SAME_FIELD(vst3::UnitInfo, programListId, v3_unit_info, program_list_id);
SAME_RECORD(vst3::ProgramListInfo, v3_program_list_info);
SAME_RECORD(vst3::ViewRect, v3_view_rect);

TEST(Vst3Abi, InterfaceIdsAreTheIndependentOnes) {
    // The members are references because an array cannot be copied into a struct member by an
    // initialiser, and so that the comparison reads the declared constants themselves.
    struct Pair {
        const vst3::Uid& ours;
        const v3_tuid& theirs;
    };
    // The pairs are matched by hand. An interface ID added to our header is checked only once it
    // has a row here.
    const Pair pairs[] = {
        {vst3::kFUnknownIid, v3_funknown_iid},
        {vst3::kIPluginBaseIid, v3_plugin_base_iid},
        {vst3::kIPluginFactoryIid, v3_plugin_factory_iid},
        {vst3::kIPluginFactory2Iid, v3_plugin_factory_2_iid},
        {vst3::kIPluginFactory3Iid, v3_plugin_factory_3_iid},
        {vst3::kIBStreamIid, v3_bstream_iid},
        {vst3::kIComponentIid, v3_component_iid},
        {vst3::kIAudioProcessorIid, v3_audio_processor_iid},
        {vst3::kIProcessContextRequirementsIid, v3_process_context_requirements_iid},
        {vst3::kIEditControllerIid, v3_edit_controller_iid},
        {vst3::kIComponentHandlerIid, v3_component_handler_iid},
        {vst3::kIMidiMappingIid, v3_midi_mapping_iid},
        {vst3::kIUnitInfoIid, v3_unit_information_iid},
        {vst3::kIConnectionPointIid, v3_connection_point_iid},
        {vst3::kIParamValueQueueIid, v3_param_value_queue_iid},
        {vst3::kIParameterChangesIid, v3_param_changes_iid},
        {vst3::kIEventListIid, v3_event_list_iid},
        {vst3::kIHostApplicationIid, v3_host_application_iid},
        {vst3::kIPlugViewIid, v3_plugin_view_iid},
        {vst3::kIPlugFrameIid, v3_plugin_frame_iid},
        {vst3::kIPlugViewContentScaleSupportIid, v3_plugin_view_content_scale_iid},
        {vst3::kIEventHandlerIid, v3_event_handler_iid},
        {vst3::kITimerHandlerIid, v3_timer_handler_iid},
        {vst3::kIRunLoopIid, v3_run_loop_iid},
    };
    int i = 0;
    // All 16 bytes are compared in memory order, as an interface query compares them. An ID with
    // the right digits but its byte groups swapped would not be found by a host, and fails here.
    for (const Pair& pair : pairs)
        EXPECT_EQ(std::memcmp(pair.ours.bytes, pair.theirs, 16), 0) << "pair " << i++;
}

// A virtual method's place in its table, from the member pointer as the Itanium C++ ABI (GCC on
// Linux and mingw) encodes it: one more than the byte offset of its slot.
template <typename Method> std::size_t slotOf(Method method) {
    // The decoding rests on this two-word form. A compiler that stores member pointers in another
    // size stops here instead of yielding wrong slots.
    static_assert(sizeof(Method) == 2 * sizeof(std::uintptr_t), "a pointer and an adjustment");
    std::uintptr_t words[2];
    // The bytes are copied because the language has no cast from a member pointer to an integer.
    // The second word, the adjustment of this, is not used.
    std::memcpy(words, &method, sizeof words);
    return (words[0] - 1) / sizeof(void*);
}

// The place of a field in DPF's table of an interface's own methods, after the inherited ones.
#define THEIR_SLOT(table, field, inherited) (inherited + offsetof(table, field) / sizeof(void*))

TEST(Vst3Abi, MethodsSitWhereTheIndependentTablesPutThem) {
    // Slots taken up before an interface's own methods: FUnknown has 3, IPluginBase adds 2 to make
    // 5, IPluginFactory adds 4 to the 3 to make 7, and IPluginFactory2 one more to make 8. A
    // method added to one of these shifts everything derived from it.
    constexpr std::size_t unknown = 3, base = 5, factory = 7, factory2 = 8;
    // These two are given as plain numbers and anchor the counts above: release is the last of
    // FUnknown's slots 0 to 2, and terminate the last of IPluginBase's 3 and 4.
    EXPECT_EQ(slotOf(&vst3::FUnknown::release), 2u);
    EXPECT_EQ(slotOf(&vst3::IPluginBase::terminate), 4u);
    // createInstance is the fourth method of its own table, so the expected slot is 3 + 3 = 6, the
    // last before IPluginFactory2 begins at 7.
    EXPECT_EQ(slotOf(&vst3::IPluginFactory::createInstance),
              THEIR_SLOT(v3_plugin_factory, create_instance, unknown));
    EXPECT_EQ(slotOf(&vst3::IPluginFactory2::getClassInfo2),
              THEIR_SLOT(v3_plugin_factory_2, get_class_info_2, factory));
    // The second of this interface's own methods, so 8 + 1 = 9. It is right only if all three
    // factory interfaces have the right number of methods.
    EXPECT_EQ(slotOf(&vst3::IPluginFactory3::setHostContext),
              THEIR_SLOT(v3_plugin_factory_3, set_host_context, factory2));
    EXPECT_EQ(slotOf(&vst3::IBStream::tell), THEIR_SLOT(v3_bstream, tell, unknown));
    // IComponent derives from IPluginBase, so its own methods start at 5; the audio processor
    // below derives straight from FUnknown and starts at 3.
    EXPECT_EQ(slotOf(&vst3::IComponent::activateBus), THEIR_SLOT(v3_component, activate_bus, base));
    EXPECT_EQ(slotOf(&vst3::IComponent::getState), THEIR_SLOT(v3_component, get_state, base));
    EXPECT_EQ(slotOf(&vst3::IAudioProcessor::process),
              THEIR_SLOT(v3_audio_processor, process, unknown));
    // The last method of its interface, slot 3 + 7 = 10. A method missing or added anywhere before
    // it would move it, so a late method tests the count of all those ahead.
    EXPECT_EQ(slotOf(&vst3::IAudioProcessor::getTailSamples),
              THEIR_SLOT(v3_audio_processor, get_tail_samples, unknown));
    EXPECT_EQ(slotOf(&vst3::IParamValueQueue::getPoint),
              THEIR_SLOT(v3_param_value_queue, get_point, unknown));
    EXPECT_EQ(slotOf(&vst3::IParameterChanges::getParameterData),
              THEIR_SLOT(v3_param_changes, get_param_data, unknown));
    EXPECT_EQ(slotOf(&vst3::IEventList::getEvent), THEIR_SLOT(v3_event_list, get_event, unknown));
    EXPECT_EQ(slotOf(&vst3::IEditController::getParamValueByString),
              THEIR_SLOT(v3_edit_controller, get_parameter_value_for_string, base));
    // Also the last of its table, 5 + 12 = 17; with the check above it brackets the methods in
    // between.
    EXPECT_EQ(slotOf(&vst3::IEditController::createView),
              THEIR_SLOT(v3_edit_controller, create_view, base));
    EXPECT_EQ(slotOf(&vst3::IComponentHandler::restartComponent),
              THEIR_SLOT(v3_component_handler, restart_component, unknown));
    EXPECT_EQ(slotOf(&vst3::IUnitInfo::getProgramName),
              THEIR_SLOT(v3_unit_information, get_program_name, unknown));
    // getProgramName sits in the middle of the table and this method at its end, so a miscount can
    // be placed before or after the program names.
    EXPECT_EQ(slotOf(&vst3::IUnitInfo::setUnitProgramData),
              THEIR_SLOT(v3_unit_information, set_unit_program_data, unknown));
    EXPECT_EQ(slotOf(&vst3::IPlugView::checkSizeConstraint),
              THEIR_SLOT(v3_plugin_view, check_size_constraint, unknown));
    EXPECT_EQ(slotOf(&vst3::IPlugView::setFrame), THEIR_SLOT(v3_plugin_view, set_frame, unknown));
    EXPECT_EQ(slotOf(&vst3::IPlugViewContentScaleSupport::setContentScaleFactor),
              THEIR_SLOT(v3_plugin_view_content_scale, set_content_scale_factor, unknown));
    // The third own method, after the two for event handlers, so 3 + 2 = 5. A wrong slot would
    // make a timer request call another of the host's functions.
    EXPECT_EQ(slotOf(&vst3::IRunLoop::registerTimer),
              THEIR_SLOT(v3_run_loop, register_timer, unknown));
}

} // namespace
