// A small VST 3 host: loads a VST 3 module as a DAW does, makes instances through its factory and
// talks to them through the format's interfaces only. It offers the host objects an instrument
// is handed (streams, parameter changes, event lists, a component handler that writes down every
// edit) and prepares all of them before a run, so that a run allocates nothing on the host's
// side. Used by the tests.
#pragma once

#include "formats/vst3/abi/vst3_abi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace host {

// Reference counting for the host's objects, which the tests own: counted, never freed by the
// plug-in's release.
template <typename Interface> class HostObject : public Interface {
public:
    vst3::uint32 TALVO_VST3_CALL addRef() override { return ++references_; }
    vst3::uint32 TALVO_VST3_CALL release() override { return --references_; }
    vst3::uint32 references() const { return references_; }

protected:
    ~HostObject() = default;
    std::atomic<vst3::uint32> references_{1};
};

// A loaded VST 3 module (the binary inside a bundle) with its entry called; its exit is called
// and it is unloaded when destroyed.
class Vst3Library {
public:
    static std::unique_ptr<Vst3Library> open(const std::string& path, std::string& error);
    ~Vst3Library();
    Vst3Library(const Vst3Library&) = delete;
    Vst3Library& operator=(const Vst3Library&) = delete;

    vst3::IPluginFactory* factory() const { return factory_; }
    // The factory's later interfaces, or null.
    vst3::IPluginFactory2* factory2() const;
    vst3::IPluginFactory3* factory3() const;

private:
    Vst3Library() = default;
    void* handle_ = nullptr;
    vst3::IPluginFactory* factory_ = nullptr;
};

// A stream in memory: what the plug-in writes, and what it reads from the start.
class MemoryStream final : public HostObject<vst3::IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    vst3::tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) override;
    vst3::tresult TALVO_VST3_CALL read(void* buffer, vst3::int32 bytes,
                                       vst3::int32* bytesRead) override;
    vst3::tresult TALVO_VST3_CALL write(void* buffer, vst3::int32 bytes,
                                        vst3::int32* bytesWritten) override;
    vst3::tresult TALVO_VST3_CALL seek(vst3::int64 position, vst3::int32 mode,
                                       vst3::int64* result) override;
    vst3::tresult TALVO_VST3_CALL tell(vst3::int64* position) override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    void rewind() { position_ = 0; }
    // At most this many bytes per read or write, as some hosts' streams hand them over.
    void setChunk(vst3::int32 chunk) { chunk_ = chunk; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    vst3::int32 chunk_ = 0x7FFFFFFF;
};

// One parameter's points of a run.
class ParamQueue final : public HostObject<vst3::IParamValueQueue> {
public:
    explicit ParamQueue(vst3::ParamID id) : id_(id) { points_.reserve(64); }
    vst3::tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) override;
    vst3::ParamID TALVO_VST3_CALL getParameterId() override { return id_; }
    vst3::int32 TALVO_VST3_CALL getPointCount() override {
        return static_cast<vst3::int32>(points_.size());
    }
    vst3::tresult TALVO_VST3_CALL getPoint(vst3::int32 index, vst3::int32& sampleOffset,
                                           vst3::ParamValue& value) override;
    vst3::tresult TALVO_VST3_CALL addPoint(vst3::int32 sampleOffset, vst3::ParamValue value,
                                           vst3::int32& index) override;
    void reset(vst3::ParamID id) {
        id_ = id;
        points_.clear();
    }

private:
    vst3::ParamID id_;
    std::vector<std::pair<vst3::int32, vst3::ParamValue>> points_;
};

// A run's parameter changes, one queue per parameter, in the order first added.
class ParamChanges final : public HostObject<vst3::IParameterChanges> {
public:
    ParamChanges() { queues_.reserve(128); }
    vst3::tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) override;
    vst3::int32 TALVO_VST3_CALL getParameterCount() override {
        return static_cast<vst3::int32>(used_);
    }
    vst3::IParamValueQueue* TALVO_VST3_CALL getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* TALVO_VST3_CALL addParameterData(const vst3::ParamID& id,
                                                             vst3::int32& index) override;

    void add(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value);
    void clear(); // keeps the queues' room for the next run

private:
    std::vector<std::unique_ptr<ParamQueue>> queues_;
    std::size_t used_ = 0;
};

// A run's events, in the order added.
class EventList final : public HostObject<vst3::IEventList> {
public:
    EventList() { events_.reserve(1024); }
    vst3::tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) override;
    vst3::int32 TALVO_VST3_CALL getEventCount() override {
        return static_cast<vst3::int32>(events_.size());
    }
    vst3::tresult TALVO_VST3_CALL getEvent(vst3::int32 index, vst3::Event& event) override;
    vst3::tresult TALVO_VST3_CALL addEvent(vst3::Event& event) override;

    void noteOn(vst3::int32 offset, int pitch, float velocity, int channel = 0);
    void noteOff(vst3::int32 offset, int pitch, float velocity = 0.0f, int channel = 0);
    void clear() { events_.clear(); }

private:
    std::vector<vst3::Event> events_;
};

// The host's run loop (Linux): timers registered with it run when the test's main loop calls
// runTimers(); file descriptors are written down.
class RunLoop final : public HostObject<vst3::IRunLoop> {
public:
    vst3::tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) override;
    vst3::tresult TALVO_VST3_CALL registerEventHandler(vst3::IEventHandler* handler,
                                                       vst3::FileDescriptor fd) override;
    vst3::tresult TALVO_VST3_CALL unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult TALVO_VST3_CALL registerTimer(vst3::ITimerHandler* handler,
                                                vst3::TimerInterval milliseconds) override;
    vst3::tresult TALVO_VST3_CALL unregisterTimer(vst3::ITimerHandler* handler) override;

    void runTimers();
    std::vector<vst3::ITimerHandler*> timers;
    std::vector<std::pair<vst3::IEventHandler*, vst3::FileDescriptor>> handlers;
};

// A context of the host's (IPluginFactory3::setHostContext, IPluginBase::initialize): it offers
// its run loop (IRunLoop) once one is set.
class HostContext final : public HostObject<vst3::FUnknown> {
public:
    vst3::tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) override;
    RunLoop* runLoop = nullptr;
};

// The component handler: every edit the controller reports, in order, and the threads it was
// asked to restart the component on. It offers its run loop (IRunLoop) once one is set.
class ComponentHandler final : public HostObject<vst3::IComponentHandler> {
public:
    struct Edit {
        enum Kind { begin, perform, end } kind;
        vst3::ParamID id;
        vst3::ParamValue value;
    };
    vst3::tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) override;
    vst3::tresult TALVO_VST3_CALL beginEdit(vst3::ParamID id) override;
    vst3::tresult TALVO_VST3_CALL performEdit(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult TALVO_VST3_CALL endEdit(vst3::ParamID id) override;
    vst3::tresult TALVO_VST3_CALL restartComponent(vst3::int32 flags) override;

    std::vector<Edit> edits;
    std::vector<vst3::int32> restarts;
    std::vector<std::thread::id> restartThreads;
    RunLoop* runLoop = nullptr;
};

// The frame a view is set into, with the host's run loop (Linux).
class PlugFrame final : public HostObject<vst3::IPlugFrame> {
public:
    vst3::tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) override;
    vst3::tresult TALVO_VST3_CALL resizeView(vst3::IPlugView* view,
                                             vst3::ViewRect* newSize) override;

    void runTimers();
    std::size_t timerCount() const { return runLoop_.timers.size(); }
    // resizeView: refused (the window keeps its size) unless accepted, then answered as a host
    // does, with the view's onSize; every size asked for is written down.
    bool acceptResize = false;
    std::vector<vst3::ViewRect> resizeRequests;
    std::size_t handlerCount() const { return runLoop_.handlers.size(); }

private:
    RunLoop runLoop_;
};

// One instance: the component and the interfaces a host asks it for, initialised. Terminated
// and released when destroyed.
class Vst3Instance {
public:
    static std::unique_ptr<Vst3Instance> create(const Vst3Library& library, std::string& error);
    ~Vst3Instance();
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    vst3::IComponent* component() const { return component_; }
    vst3::IAudioProcessor* processor() const { return processor_; }
    vst3::IEditController* controller() const { return controller_; }
    vst3::IUnitInfo* units() const { return units_; }
    vst3::IMidiMapping* midiMapping() const { return midiMapping_; }
    ComponentHandler& handler() { return handler_; }

    // Stereo out, the rate and the largest block, active and processing.
    bool start(double sampleRate, vst3::int32 maxBlock);
    // One run of `frames` into the two outputs with the given changes and events (either may be
    // null), and the list for the plug-in's changes (none when null).
    vst3::tresult process(float* left, float* right, vst3::int32 frames,
                          vst3::IParameterChanges* changes, vst3::IEventList* events,
                          vst3::IParameterChanges* outputChanges = nullptr);

    std::string parameterTitle(vst3::int32 index) const;
    std::string valueText(vst3::ParamID id, vst3::ParamValue value) const; // empty when refused

private:
    Vst3Instance() = default;
    vst3::IComponent* component_ = nullptr;
    vst3::IAudioProcessor* processor_ = nullptr;
    vst3::IEditController* controller_ = nullptr;
    vst3::IUnitInfo* units_ = nullptr;
    vst3::IMidiMapping* midiMapping_ = nullptr;
    ComponentHandler handler_;
    vst3::AudioBusBuffers output_{};
    float* channels_[2] = {};
};

// UTF-16 to 8-bit text (ASCII; anything else as '?').
std::string narrow(const vst3::TChar* text);
std::u16string widen(const std::string& text);

} // namespace host
