// One Talvo instance as a VST 3 host sees it: the component, its audio processor and its edit
// controller in one object, over the shared in-process host of the plug-in object. Hosts find
// the controller by asking the component for it, so no connection point joins two halves. Every
// call of the host arrives here and is checked before anything of the plug-in is touched.
//
// Threads, as the format assigns them: process() and, while processing, setProcessing() run on
// the audio thread; everything else, the controller and the editor included, on the UI thread.
// What process() changes of the controller's values (a program chosen) is told to the host on
// the UI thread, by a timer of the controller's own that runs with or without the editor.
#pragma once

#include "formats/adapter/embedded_plugin.h"
#include "formats/state/plugin_state.h"
#include "formats/vst3/abi/vst3_abi.h"
#include "params/param_id.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace talvo::vst3_adapter {

// The class the factory makes.
constexpr vst3::Uid kClassId = vst3::makeUid(0x546C7631, 0x56535433, 0x5175696C, 0x6C66656E);

// The parameters past the plug-in's own 61 (whose ids are their numbers): the program list's
// selector, and the MIDI controllers the host maps onto parameters (getMidiControllerAssignment).
enum ExtraParameter : vst3::ParamID {
    kProgramParameter = 1000,
    kPitchBendParameter,
    kModWheelParameter,
    kAllNotesOffParameter,
};
constexpr vst3::ProgramListID kProgramListId = 1;

// How often the controller's timer looks for values the processor changed, in milliseconds.
constexpr std::uint32_t kControllerIdlePeriodMs = 50;

class Vst3View;

class Vst3Plugin final : public vst3::IComponent,
                         public vst3::IAudioProcessor,
                         public vst3::IEditController,
                         public vst3::IUnitInfo,
                         public vst3::IMidiMapping,
                         public vst3::IProcessContextRequirements,
                         public vst3::ITimerHandler,
                         private adapter::PluginListener {
public:
    // With one reference, or null when out of memory.
    static Vst3Plugin* create();

    // FUnknown (all interfaces)
    vst3::tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) override;
    vst3::uint32 TALVO_VST3_CALL addRef() override;
    vst3::uint32 TALVO_VST3_CALL release() override;

    // IPluginBase (component and controller alike)
    vst3::tresult TALVO_VST3_CALL initialize(vst3::FUnknown* context) override;
    vst3::tresult TALVO_VST3_CALL terminate() override;

    // IComponent
    vst3::tresult TALVO_VST3_CALL getControllerClassId(char* classId) override;
    vst3::tresult TALVO_VST3_CALL setIoMode(vst3::IoMode mode) override;
    vst3::int32 TALVO_VST3_CALL getBusCount(vst3::MediaType type,
                                            vst3::BusDirection direction) override;
    vst3::tresult TALVO_VST3_CALL getBusInfo(vst3::MediaType type, vst3::BusDirection direction,
                                             vst3::int32 index, vst3::BusInfo& info) override;
    vst3::tresult TALVO_VST3_CALL getRoutingInfo(vst3::RoutingInfo& in,
                                                 vst3::RoutingInfo& out) override;
    vst3::tresult TALVO_VST3_CALL activateBus(vst3::MediaType type, vst3::BusDirection direction,
                                              vst3::int32 index, vst3::TBool state) override;
    vst3::tresult TALVO_VST3_CALL setActive(vst3::TBool state) override;
    // Component and controller state: the component's is the plug-in's; the controller keeps
    // none of its own (IEditController's setState and getState).
    vst3::tresult TALVO_VST3_CALL setState(vst3::IBStream* state) override;
    vst3::tresult TALVO_VST3_CALL getState(vst3::IBStream* state) override;

    // IAudioProcessor
    vst3::tresult TALVO_VST3_CALL setBusArrangements(vst3::SpeakerArrangement* inputs,
                                                     vst3::int32 numIns,
                                                     vst3::SpeakerArrangement* outputs,
                                                     vst3::int32 numOuts) override;
    vst3::tresult TALVO_VST3_CALL getBusArrangement(vst3::BusDirection direction, vst3::int32 index,
                                                    vst3::SpeakerArrangement& arrangement) override;
    vst3::tresult TALVO_VST3_CALL canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
    vst3::uint32 TALVO_VST3_CALL getLatencySamples() override;
    vst3::tresult TALVO_VST3_CALL setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult TALVO_VST3_CALL setProcessing(vst3::TBool state) override;
    vst3::tresult TALVO_VST3_CALL process(vst3::ProcessData& data) override;
    vst3::uint32 TALVO_VST3_CALL getTailSamples() override;

    // IEditController
    vst3::tresult TALVO_VST3_CALL setComponentState(vst3::IBStream* state) override;
    vst3::int32 TALVO_VST3_CALL getParameterCount() override;
    vst3::tresult TALVO_VST3_CALL getParameterInfo(vst3::int32 index,
                                                   vst3::ParameterInfo& info) override;
    vst3::tresult TALVO_VST3_CALL getParamStringByValue(vst3::ParamID id, vst3::ParamValue value,
                                                        vst3::String128 text) override;
    vst3::tresult TALVO_VST3_CALL getParamValueByString(vst3::ParamID id, vst3::TChar* text,
                                                        vst3::ParamValue& value) override;
    vst3::ParamValue TALVO_VST3_CALL normalizedParamToPlain(vst3::ParamID id,
                                                            vst3::ParamValue value) override;
    vst3::ParamValue TALVO_VST3_CALL plainParamToNormalized(vst3::ParamID id,
                                                            vst3::ParamValue plain) override;
    vst3::ParamValue TALVO_VST3_CALL getParamNormalized(vst3::ParamID id) override;
    vst3::tresult TALVO_VST3_CALL setParamNormalized(vst3::ParamID id,
                                                     vst3::ParamValue value) override;
    vst3::tresult TALVO_VST3_CALL setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* TALVO_VST3_CALL createView(vst3::FIDString name) override;

    // IUnitInfo
    vst3::int32 TALVO_VST3_CALL getUnitCount() override;
    vst3::tresult TALVO_VST3_CALL getUnitInfo(vst3::int32 index, vst3::UnitInfo& info) override;
    vst3::int32 TALVO_VST3_CALL getProgramListCount() override;
    vst3::tresult TALVO_VST3_CALL getProgramListInfo(vst3::int32 index,
                                                     vst3::ProgramListInfo& info) override;
    vst3::tresult TALVO_VST3_CALL getProgramName(vst3::ProgramListID list, vst3::int32 program,
                                                 vst3::String128 name) override;
    vst3::tresult TALVO_VST3_CALL getProgramInfo(vst3::ProgramListID list, vst3::int32 program,
                                                 const char* attribute,
                                                 vst3::String128 value) override;
    vst3::tresult TALVO_VST3_CALL hasProgramPitchNames(vst3::ProgramListID list,
                                                       vst3::int32 program) override;
    vst3::tresult TALVO_VST3_CALL getProgramPitchName(vst3::ProgramListID list, vst3::int32 program,
                                                      vst3::int16 pitch,
                                                      vst3::String128 name) override;
    vst3::UnitID TALVO_VST3_CALL getSelectedUnit() override;
    vst3::tresult TALVO_VST3_CALL selectUnit(vst3::UnitID unit) override;
    vst3::tresult TALVO_VST3_CALL getUnitByBus(vst3::MediaType type, vst3::BusDirection direction,
                                               vst3::int32 busIndex, vst3::int32 channel,
                                               vst3::UnitID& unit) override;
    vst3::tresult TALVO_VST3_CALL setUnitProgramData(vst3::int32 listOrUnit, vst3::int32 program,
                                                     vst3::IBStream* data) override;

    // IMidiMapping
    vst3::tresult TALVO_VST3_CALL getMidiControllerAssignment(vst3::int32 busIndex,
                                                              vst3::int16 channel,
                                                              vst3::CtrlNumber controller,
                                                              vst3::ParamID& id) override;

    // IProcessContextRequirements: nothing of the transport is read.
    vst3::uint32 TALVO_VST3_CALL getProcessContextRequirements() override { return 0; }

    // ITimerHandler: the controller's timer, on the UI thread.
    void TALVO_VST3_CALL onTimer() override { idle(); }

    // For the view, on the UI thread.
    adapter::EmbeddedPlugin* plugin() const { return plugin_.get(); }
    void viewClosed(const Vst3View* view);
    void idle(); // the timers': values the processor changed reach the host

private:
    Vst3Plugin() = default;
    ~Vst3Plugin();

    bool readParameterChanges(vst3::IParameterChanges* changes, vst3::IParameterChanges* outputs,
                              vst3::int32 frames);
    void readEvents(vst3::IEventList* events);
    void queueMidi(vst3::int32 frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    static bool readState(vst3::IBStream* stream, adapter::ProgramState& state);
    void valuesChanged(); // tells the host to read every value again

    // adapter::PluginListener: editor edits, on the UI thread.
    void parameterEdited(std::int32_t index, float value) override;
    void beginEdit(std::int32_t index) override;
    void endEdit(std::int32_t index) override;
    // The editor's zoom choice, through the open view's IPlugFrame::resizeView.
    bool editorResizeRequested(std::int32_t width, std::int32_t height) override;

    std::atomic<vst3::uint32> references_{1};
    int initializeCount_ = 0; // hosts initialize the component and the controller: one object
    std::unique_ptr<adapter::EmbeddedPlugin> plugin_;
    float defaults_[kNumParameters] = {}; // program 0's values, read when the plug-in is made
    vst3::IComponentHandler* handler_ = nullptr; // with a reference of ours
    Vst3View* view_ = nullptr;                   // the open view, which holds a reference to us
    vst3::FUnknown* hostContext_ = nullptr;      // initialize's, with a reference of ours
    std::uint64_t openGestures_ = 0; // the editor's gestures under way, one bit per parameter
    static_assert(kNumParameters <= 64, "one bit per parameter");

    // The MIDI controllers as parameters: their last values, 0..1 (UI and audio thread).
    std::atomic<double> pitchBend_{0.5};
    std::atomic<double> modWheel_{0.0};
    // Set by a program change in process; the host is told on the UI thread.
    std::atomic<bool> programChanged_{false};

    // The controller's timer (vst3_view_timer_*.cpp), while there is a component handler.
    vst3::IRunLoop* runLoop_ = nullptr;
    std::uintptr_t systemTimer_ = 0;
    friend bool startControllerTimer(Vst3Plugin& plugin);
    friend void stopControllerTimer(Vst3Plugin& plugin);
};

// The context the host gave the factory (IPluginFactory3::setHostContext), kept with a reference
// for the instances' controller timers; null forgets it. On the UI thread.
void setFactoryHostContext(vst3::FUnknown* context);
vst3::FUnknown* factoryHostContext();

// Linux: a timer of the run loop the component handler or a context of the host's offers; Windows:
// one of the UI thread's message loop. False when there is none: the editor's idle is then the only
// one that tells the host.
bool startControllerTimer(Vst3Plugin& plugin);
void stopControllerTimer(Vst3Plugin& plugin);

} // namespace talvo::vst3_adapter
