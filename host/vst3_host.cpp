/*
 * Hosts a VST 3 plug-in in memory, from loading the module to processing audio blocks. Vst3Library
 * runs the module's entry function and holds its factory; Vst3Instance::create() makes a component
 * from it, and start() must succeed before process() is called. Parameter changes and events go in
 * through ParamChanges and EventList, state through MemoryStream, while the handler and frame
 * objects record what the plug-in asks of the host. The run loop has no clock of its own:
 * registered timers and descriptors are served when runTimers() is called. The library must
 * outlive its instances, whose code lives in the module.
 */
#include "host/vst3_host.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

namespace {

// Shared body of the queryInterface() methods here. It accepts FUnknown and the one interface the
// class implements, and adds a reference the caller must release. On refusal it nulls the output,
// so a caller that ignores the result does not use a stale pointer.
template <typename Interface>
vst3::tresult answer(Interface* self, const char* iid, const vst3::Uid& own, void** object) {
    if (!object)
        return vst3::kInvalidArgument;
    if (vst3::sameUid(iid, vst3::kFUnknownIid) || vst3::sameUid(iid, own)) {
        self->addRef();
        *object = self;
        return vst3::kResultOk;
    }
    *object = nullptr;
    return vst3::kNoInterface;
}

// Returns the interface with a reference the caller owns, or null if the object is null or
// refuses. Interface must be the type that iid names, since the cast from void* is unchecked.
template <typename Interface> Interface* ask(vst3::FUnknown* object, const vst3::Uid& iid) {
    void* result = nullptr;
    if (!object || object->queryInterface(iid.bytes, &result) != vst3::kResultOk)
        return nullptr;
    return static_cast<Interface*>(result);
}

// Yields null for a name the module does not export, so callers test the result before calling it.
void* symbol(void* handle, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

using ModuleBoolProc = bool (*)();
using ModuleEntryProc = bool (*)(void*);

} // namespace

std::string narrow(const vst3::TChar* text) {
    std::string result;
    for (; text && *text; ++text)
        result += *text < 0x80 ? static_cast<char>(*text) : '?';
    return result;
}

// Each byte becomes one UTF-16 unit with no UTF-8 decoding, so this is meant for ASCII text:
// "Gain" becomes four units.
std::u16string widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// --- The module.

std::unique_ptr<Vst3Library> Vst3Library::open(const std::string& path, std::string& error) {
    // Built before anything is loaded, so the early returns below leave the unloading to its
    // destructor.
    std::unique_ptr<Vst3Library> library(new Vst3Library());
#if defined(_WIN32)
    library->handle_ = LoadLibraryA(path.c_str());
    if (!library->handle_) {
        error = "cannot load " + path;
        return nullptr;
    }
    auto entry = reinterpret_cast<ModuleBoolProc>(symbol(library->handle_, "InitDll"));
    // A module that does not export InitDll is refused in the same way as one whose InitDll
    // returns false.
    if (!entry || !entry()) {
        error = "InitDll failed";
        return nullptr;
    }
#else
    library->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library->handle_) {
        error = dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<ModuleEntryProc>(symbol(library->handle_, "ModuleEntry"));
    // ModuleEntry receives the handle from dlopen and has to run before the factory is requested.
    if (!entry || !entry(library->handle_)) {
        error = "ModuleEntry failed";
        return nullptr;
    }
#endif
    auto getFactory =
        reinterpret_cast<vst3::GetFactoryProc>(symbol(library->handle_, "GetPluginFactory"));
    // The reference that comes with the factory belongs to the library, and its destructor
    // releases it. An absent export and a null factory end in the same error.
    library->factory_ = getFactory ? getFactory() : nullptr;
    if (!library->factory_) {
        error = "no plug-in factory";
        return nullptr;
    }
    return library;
}

// The order matters: the factory's code lives in the module, so it is released first, then the
// module's exit function runs, and unloading comes last. A null handle_ means loading failed and
// there is nothing to undo.
Vst3Library::~Vst3Library() {
    if (factory_)
        factory_->release();
    if (!handle_)
        return;
#if defined(_WIN32)
    if (auto exit = reinterpret_cast<ModuleBoolProc>(symbol(handle_, "ExitDll")))
        exit();
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    if (auto exit = reinterpret_cast<ModuleBoolProc>(symbol(handle_, "ModuleExit")))
        exit();
    dlclose(handle_);
#endif
}

// Returns a borrowed pointer, or null if the factory lacks the interface. The reference gained by
// the query is dropped at once, so callers must not release the result or use it after the library
// is gone.
vst3::IPluginFactory2* Vst3Library::factory2() const {
    vst3::IPluginFactory2* f = ask<vst3::IPluginFactory2>(factory_, vst3::kIPluginFactory2Iid);
    if (f)
        f->release(); // the library holds the factory
    return f;
}

vst3::IPluginFactory3* Vst3Library::factory3() const {
    vst3::IPluginFactory3* f = ask<vst3::IPluginFactory3>(factory_, vst3::kIPluginFactory3Iid);
    if (f)
        f->release();
    return f;
}

// --- Streams.

vst3::tresult MemoryStream::queryInterface(const char* iid, void** object) {
    return answer(this, iid, vst3::kIBStreamIid, object);
}

vst3::tresult MemoryStream::read(void* buffer, vst3::int32 bytes, vst3::int32* bytesRead) {
    if (!buffer || bytes < 0)
        return vst3::kInvalidArgument;
    // The smallest of the request, chunk_ and what is left. With 10 bytes stored, position 8,
    // chunk_ 4 and a request for 16, that is 2. The inner min keeps the subtraction from wrapping
    // when the position lies past the end: at 12 it gives 10 - 10 = 0.
    const std::size_t n =
        std::min<std::size_t>({static_cast<std::size_t>(bytes), static_cast<std::size_t>(chunk_),
                               bytes_.size() - std::min(position_, bytes_.size())});
    if (n > 0)
        std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    // A short read, even of 0 bytes, still answers kResultOk, so a plug-in learns the real amount
    // only from this count and has to loop for the rest.
    if (bytesRead)
        *bytesRead = static_cast<vst3::int32>(n);
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::write(void* buffer, vst3::int32 bytes, vst3::int32* bytesWritten) {
    if (!buffer || bytes < 0)
        return vst3::kInvalidArgument;
    // chunk_ caps writes as well, so one call may store less than was asked; the count reported
    // below tells how much.
    const auto n = static_cast<std::size_t>(std::min(bytes, chunk_));
    // Grows only when the write passes the end; overwriting in the middle keeps the tail. After a
    // seek past the end the gap is zero-filled: 4 bytes stored, position 6 and 2 bytes written
    // give 8 bytes, with indexes 4 and 5 zero.
    if (bytes_.size() < position_ + n)
        bytes_.resize(position_ + n);
    std::memcpy(bytes_.data() + position_, buffer, n);
    position_ += n;
    if (bytesWritten)
        *bytesWritten = static_cast<vst3::int32>(n);
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::seek(vst3::int64 position, vst3::int32 mode, vst3::int64* result) {
    // Modes other than current and end count from the start. Seeking by -4 from the end of 10
    // bytes lands on 6.
    const vst3::int64 base = mode == kIBSeekCur   ? static_cast<vst3::int64>(position_)
                             : mode == kIBSeekEnd ? static_cast<vst3::int64>(bytes_.size())
                                                  : 0;
    // A target before the start is refused and the position stays as it was. A target past the end
    // is accepted; read() then finds nothing there and write() fills the gap.
    if (base + position < 0)
        return vst3::kInvalidArgument;
    position_ = static_cast<std::size_t>(base + position);
    if (result)
        *result = static_cast<vst3::int64>(position_);
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::tell(vst3::int64* position) {
    if (!position)
        return vst3::kInvalidArgument;
    *position = static_cast<vst3::int64>(position_);
    return vst3::kResultOk;
}

// --- Parameter changes.

vst3::tresult ParamQueue::queryInterface(const char* iid, void** object) {
    return answer(this, iid, vst3::kIParamValueQueueIid, object);
}

vst3::tresult ParamQueue::getPoint(vst3::int32 index, vst3::int32& sampleOffset,
                                   vst3::ParamValue& value) {
    // On a bad index both output references are left untouched.
    if (index < 0 || index >= getPointCount())
        return vst3::kInvalidArgument;
    sampleOffset = points_[static_cast<std::size_t>(index)].first;
    value = points_[static_cast<std::size_t>(index)].second;
    return vst3::kResultOk;
}

vst3::tresult ParamQueue::addPoint(vst3::int32 sampleOffset, vst3::ParamValue value,
                                   vst3::int32& index) {
    // Points stay in the order they were added, with no sorting or merging of equal offsets. VST 3
    // expects rising offsets within a queue, so callers add them that way. The index returned is
    // the slot the point takes.
    index = getPointCount();
    points_.emplace_back(sampleOffset, value);
    return vst3::kResultOk;
}

vst3::tresult ParamChanges::queryInterface(const char* iid, void** object) {
    return answer(this, iid, vst3::kIParameterChangesIid, object);
}

vst3::IParamValueQueue* ParamChanges::getParameterData(vst3::int32 index) {
    // Checked against used_, not queues_.size(): queues beyond used_ are left over from earlier
    // blocks and are not part of this one.
    if (index < 0 || static_cast<std::size_t>(index) >= used_)
        return nullptr;
    return queues_[static_cast<std::size_t>(index)].get();
}

// Keeps one queue per parameter. On an empty set, asking for ids 7, 9 and 7 again gives indexes 0,
// 1 and 0, with used_ at 2. The returned queue stays owned by this object.
vst3::IParamValueQueue* ParamChanges::addParameterData(const vst3::ParamID& id,
                                                       vst3::int32& index) {
    for (std::size_t i = 0; i < used_; ++i)
        if (queues_[i]->getParameterId() == id) {
            index = static_cast<vst3::int32>(i);
            return queues_[i].get();
        }
    // A new queue is allocated only when no spare one is left; otherwise one retired by clear() is
    // given the new id.
    if (used_ == queues_.size())
        queues_.push_back(std::make_unique<ParamQueue>(id));
    else
        queues_[used_]->reset(id);
    index = static_cast<vst3::int32>(used_);
    return queues_[used_++].get();
}

void ParamChanges::add(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value) {
    vst3::int32 index = 0;
    vst3::IParamValueQueue* queue = addParameterData(id, index);
    // index is reused to receive the point's position; neither value is needed here.
    queue->addPoint(offset, value, index);
}

void ParamChanges::clear() {
    // The queues stay allocated for the next block, so refilling with no more parameters than
    // before creates no new queue objects.
    used_ = 0;
}

// --- Events.

vst3::tresult EventList::queryInterface(const char* iid, void** object) {
    return answer(this, iid, vst3::kIEventListIid, object);
}

vst3::tresult EventList::getEvent(vst3::int32 index, vst3::Event& event) {
    if (index < 0 || index >= getEventCount())
        return vst3::kInvalidArgument;
    event = events_[static_cast<std::size_t>(index)];
    return vst3::kResultOk;
}

vst3::tresult EventList::addEvent(vst3::Event& event) {
    // Stored as a copy in call order without sorting by offset, so callers add a block's events in
    // time order.
    events_.push_back(event);
    return vst3::kResultOk;
}

void EventList::noteOn(vst3::int32 offset, int pitch, float velocity, int channel) {
    // Zero-initialised, so fields not set below, such as the bus index, go out as 0.
    vst3::Event event{};
    event.sampleOffset = offset;
    event.type = vst3::Event::kNoteOnEvent;
    event.noteOn.channel = static_cast<vst3::int16>(channel);
    event.noteOn.pitch = static_cast<vst3::int16>(pitch);
    event.noteOn.velocity = velocity;
    // In VST 3, -1 means the note has no id, which leaves channel and pitch to pair it with its
    // note-off.
    event.noteOn.noteId = -1;
    addEvent(event);
}

void EventList::noteOff(vst3::int32 offset, int pitch, float velocity, int channel) {
    vst3::Event event{};
    event.sampleOffset = offset;
    event.type = vst3::Event::kNoteOffEvent;
    event.noteOff.channel = static_cast<vst3::int16>(channel);
    event.noteOff.pitch = static_cast<vst3::int16>(pitch);
    // The release velocity, separate from the one the note started with.
    event.noteOff.velocity = velocity;
    event.noteOff.noteId = -1;
    addEvent(event);
}

// --- The component handler.

namespace {

// Hands out the run loop if one is set and asked for. On false nothing has been written, so the
// caller goes on to answer(), which also deals with a null object.
bool offerRunLoop(RunLoop* runLoop, const char* iid, void** object) {
    if (!object || !runLoop || !vst3::sameUid(iid, vst3::kIRunLoopIid))
        return false;
    runLoop->addRef();
    *object = static_cast<vst3::IRunLoop*>(runLoop);
    return true;
}

} // namespace

vst3::tresult HostContext::queryInterface(const char* iid, void** object) {
    if (offerRunLoop(runLoop, iid, object))
        return vst3::kResultOk;
    return answer(this, iid, vst3::kFUnknownIid, object);
}

// Offers the run loop first, since answer() knows only the handler's own interface and FUnknown.
vst3::tresult ComponentHandler::queryInterface(const char* iid, void** object) {
    if (offerRunLoop(runLoop, iid, object))
        return vst3::kResultOk;
    return answer(this, iid, vst3::kIComponentHandlerIid, object);
}

vst3::tresult ComponentHandler::beginEdit(vst3::ParamID id) {
    // The three edit calls share one list, so the order of begin, perform and end across
    // parameters is kept. The 0.0 is a filler, as beginning and ending carry no value.
    edits.push_back({Edit::begin, id, 0.0});
    return vst3::kResultOk;
}

vst3::tresult ComponentHandler::performEdit(vst3::ParamID id, vst3::ParamValue value) {
    edits.push_back({Edit::perform, id, value});
    return vst3::kResultOk;
}

vst3::tresult ComponentHandler::endEdit(vst3::ParamID id) {
    edits.push_back({Edit::end, id, 0.0});
    return vst3::kResultOk;
}

vst3::tresult ComponentHandler::restartComponent(vst3::int32 flags) {
    restarts.push_back(flags);
    // Runs parallel to restarts: entry i in both lists belongs to the same call, which shows the
    // thread each request came from.
    restartThreads.push_back(std::this_thread::get_id());
    return vst3::kResultOk;
}

// --- The view's frame and run loop.

vst3::tresult PlugFrame::queryInterface(const char* iid, void** object) {
    // The frame's run loop is a member and so is always on offer, unlike the optional one of the
    // handler and context.
    if (object && vst3::sameUid(iid, vst3::kIRunLoopIid)) {
        runLoop_.addRef();
        *object = static_cast<vst3::IRunLoop*>(&runLoop_);
        return vst3::kResultOk;
    }
    return answer(this, iid, vst3::kIPlugFrameIid, object);
}

// Logs the request before deciding, so refused ones are counted too. If accepted, the view's
// onSize() runs before this returns, so the plug-in is re-entered from inside its own request, and
// its result is passed back.
vst3::tresult PlugFrame::resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) {
    if (!view || !newSize)
        return vst3::kInvalidArgument;
    resizeRequests.push_back(*newSize);
    if (!acceptResize)
        return vst3::kResultFalse; // the window keeps its size
    return view->onSize(newSize);
}

void PlugFrame::runTimers() {
    runLoop_.runTimers();
}

void RunLoop::runTimers() {
    // Iterates over a copy, because onTimer() may register or unregister timers and so change the
    // vector. A timer added during the pass first runs on the next call.
    const std::vector<vst3::ITimerHandler*> running = timers;
    for (vst3::ITimerHandler* timer : running)
        timer->onTimer();
    // Copied after the timers have run, so it includes the descriptors they registered. Nothing is
    // polled: each handler is called whether or not its descriptor has data waiting.
    const auto watched = handlers;
    for (const auto& handler : watched)
        handler.first->onFDIsSet(handler.second);
}

vst3::tresult RunLoop::queryInterface(const char* iid, void** object) {
    return answer(this, iid, vst3::kIRunLoopIid, object);
}

vst3::tresult RunLoop::registerEventHandler(vst3::IEventHandler* handler, vst3::FileDescriptor fd) {
    if (!handler)
        return vst3::kInvalidArgument;
    // Duplicates are kept, so one handler can watch several descriptors; unregistering it removes
    // them all at once.
    handlers.emplace_back(handler, fd);
    return vst3::kResultOk;
}

vst3::tresult RunLoop::unregisterEventHandler(vst3::IEventHandler* handler) {
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                  [&](const auto& h) { return h.first == handler; }),
                   handlers.end());
    return vst3::kResultOk;
}

vst3::tresult RunLoop::registerTimer(vst3::ITimerHandler* handler,
                                     vst3::TimerInterval milliseconds) {
    // The interval is checked for zero but not stored: each runTimers() call fires every
    // registered timer once, whatever period it asked for.
    if (!handler || milliseconds == 0)
        return vst3::kInvalidArgument;
    timers.push_back(handler);
    return vst3::kResultOk;
}

vst3::tresult RunLoop::unregisterTimer(vst3::ITimerHandler* handler) {
    // Removes each registration of this handler; an unknown one changes nothing and still answers
    // kResultOk.
    timers.erase(std::remove(timers.begin(), timers.end(), handler), timers.end());
    return vst3::kResultOk;
}

// --- An instance.

std::unique_ptr<Vst3Instance> Vst3Instance::create(const Vst3Library& library, std::string& error) {
    vst3::PClassInfo info{};
    // The factory's first class is taken, and it must be able to provide IComponent.
    if (library.factory()->getClassInfo(0, &info) != vst3::kResultOk) {
        error = "no class";
        return nullptr;
    }
    // Interfaces are stored in the instance as they are obtained, so an early return releases them
    // through the destructor.
    std::unique_ptr<Vst3Instance> instance(new Vst3Instance());
    void* component = nullptr;
    if (library.factory()->createInstance(info.cid.bytes, vst3::kIComponentIid.bytes, &component) !=
            vst3::kResultOk ||
        !component) {
        error = "createInstance failed";
        return nullptr;
    }
    instance->component_ = static_cast<vst3::IComponent*>(component);
    if (instance->component_->initialize(nullptr) != vst3::kResultOk) {
        error = "initialize failed";
        return nullptr;
    }
    // The other interfaces are asked of the component itself, so a plug-in whose controller is a
    // separate class ends in the error below. Each success holds a reference that the destructor
    // gives back.
    instance->processor_ =
        ask<vst3::IAudioProcessor>(instance->component_, vst3::kIAudioProcessorIid);
    instance->controller_ =
        ask<vst3::IEditController>(instance->component_, vst3::kIEditControllerIid);
    instance->units_ = ask<vst3::IUnitInfo>(instance->component_, vst3::kIUnitInfoIid);
    instance->midiMapping_ = ask<vst3::IMidiMapping>(instance->component_, vst3::kIMidiMappingIid);
    // Unit info and MIDI mapping are optional and may stay null; audio and control are required.
    if (!instance->processor_ || !instance->controller_) {
        error = "no processor or controller";
        return nullptr;
    }
    // As hosts do with a controller that is the component itself: initialised once more.
    instance->controller_->initialize(nullptr);
    // The plug-in gets a pointer to a member of this instance, so the destructor has to take it
    // back before the instance goes away.
    instance->controller_->setComponentHandler(&instance->handler_);
    return instance;
}

// Undoes start() in reverse: processing stops before the component is deactivated. processor_ is
// obtained from component_, so a non-null processor_ means component_ is set too. The component is
// released last.
Vst3Instance::~Vst3Instance() {
    if (processor_) {
        processor_->setProcessing(0);
        component_->setActive(0);
    }
    if (controller_) {
        // Detached before terminate(), so the controller no longer holds a pointer to handler_,
        // which dies with this instance.
        controller_->setComponentHandler(nullptr);
        controller_->terminate();
        controller_->release();
    }
    if (units_)
        units_->release();
    if (midiMapping_)
        midiMapping_->release();
    if (processor_)
        processor_->release();
    if (component_) {
        component_->terminate();
        component_->release();
    }
}

// Sets up no inputs and one stereo output. The steps run in the order VST 3 asks for, with setup
// done while the component is inactive, and the first failure skips the rest and returns false.
// Steps already taken are not rolled back.
bool Vst3Instance::start(double sampleRate, vst3::int32 maxBlock) {
    vst3::SpeakerArrangement stereo = vst3::kStereo;
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, maxBlock, sampleRate};
    return processor_->setBusArrangements(nullptr, 0, &stereo, 1) == vst3::kResultOk &&
           processor_->setupProcessing(setup) == vst3::kResultOk &&
           component_->setActive(1) == vst3::kResultOk &&
           processor_->setProcessing(1) == vst3::kResultOk;
}

// Renders one block into the caller's two buffers, each of which needs room for frames samples.
// frames must not exceed the maxBlock given to start(), since the plug-in sized itself for that.
vst3::tresult Vst3Instance::process(float* left, float* right, vst3::int32 frames,
                                    vst3::IParameterChanges* changes, vst3::IEventList* events,
                                    vst3::IParameterChanges* outputChanges) {
    channels_[0] = left;
    channels_[1] = right;
    output_.numChannels = 2;
    // Reset for each block, because the plug-in may have set silence flags in the previous one.
    output_.silenceFlags = 0;
    output_.channelBuffers32 = channels_;
    // Zero-initialised, so the input bus count is 0 and the input pointer null, matching the
    // arrangement chosen in start().
    vst3::ProcessData data{};
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = frames;
    data.numOutputs = 1;
    data.outputs = &output_;
    data.inputParameterChanges = changes;
    data.inputEvents = events;
    data.outputParameterChanges = outputChanges;
    return processor_->process(data);
}

std::string Vst3Instance::parameterTitle(vst3::int32 index) const {
    vst3::ParameterInfo info{};
    // A refused index gives an empty string, the same as a parameter with an empty title.
    if (controller_->getParameterInfo(index, info) != vst3::kResultOk)
        return {};
    return narrow(info.title);
}

std::string Vst3Instance::valueText(vst3::ParamID id, vst3::ParamValue value) const {
    // Zero-filled, so narrow() meets a terminator even if the plug-in reports success without
    // writing. The value passed in is VST 3's normalised one, from 0 to 1.
    vst3::String128 text{};
    if (controller_->getParamStringByValue(id, value, text) != vst3::kResultOk)
        return {};
    return narrow(text);
}

} // namespace host
