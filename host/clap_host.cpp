/*
 * Plays the host's side of the CLAP format and keeps a record of what a plug-in does with it. A
 * library loads or borrows an entry and initialises it; an instance is then made from that
 * library's factory and handed a host struct whose host_data leads the static callbacks back to
 * the instance. Blocks go through process with one event list in and one out, while state moves
 * through small stream adapters. The order is create, activate, startProcessing, process, and
 * destruction unwinds it. An instance keeps no hold on its library, so the library must outlive
 * it.
 */
#include "host/clap_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

// --- The file.

namespace {

void* loadFile(const std::string& path, std::string& error) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        error = "cannot load " + path + ": error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
#else
    // RTLD_NOW makes unresolved symbols fail here, where the error can be reported, and not at a
    // first call later. RTLD_LOCAL keeps the plug-in's symbols from satisfying those of libraries
    // loaded afterwards.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = dlerror();
        // dlerror may return null, and building a string from a null pointer is undefined, hence
        // the fallback text.
        error = "cannot load " + path + ": " + (message ? message : "unknown error");
    }
    return handle;
#endif
}

void* findSymbol(void* handle, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

void unloadFile(void* handle) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

} // namespace

// Each step that fails undoes the ones before it: the file is unloaded again, error says which
// step it was, and null comes back. deinit is not called on these paths, because no init has
// succeeded yet.
std::unique_ptr<ClapLibrary> ClapLibrary::open(const std::string& path, std::string& error) {
    void* handle = loadFile(path, error);
    if (!handle)
        return nullptr;
    const auto* entry = static_cast<const clap::PluginEntry*>(findSymbol(handle, "clap_entry"));
    if (!entry) {
        error = path + " exports no clap_entry";
        unloadFile(handle);
        return nullptr;
    }
    // Checking all three function pointers here lets the destructor and the factory getters call
    // them without tests of their own.
    if (!clap::versionIsCompatible(entry->clap_version) || !entry->init || !entry->deinit ||
        !entry->get_factory) {
        error = path + ": the entry is not one of CLAP 1";
        unloadFile(handle);
        return nullptr;
    }
    if (!entry->init(path.c_str())) {
        error = path + ": the entry's init failed";
        unloadFile(handle);
        return nullptr;
    }
    std::unique_ptr<ClapLibrary> library(new ClapLibrary());
    library->handle_ = handle;
    library->entry_ = entry;
    library->path_ = path;
    return library;
}

// Keeps a pointer to the entry, not a copy, so the entry must outlive the library. handle_ stays
// null, which tells the destructor that there is no file to unload.
std::unique_ptr<ClapLibrary> ClapLibrary::inProcess(const clap::PluginEntry& entry,
                                                    const std::string& name) {
    if (!entry.init || !entry.init(name.c_str()))
        return nullptr;
    std::unique_ptr<ClapLibrary> library(new ClapLibrary());
    library->entry_ = &entry;
    library->path_ = name;
    return library;
}

ClapLibrary::~ClapLibrary() {
    // deinit has to come before the unload: entry_ and the code it points to live inside the
    // loaded file.
    entry_->deinit();
    if (handle_)
        unloadFile(handle_);
}

const clap::PluginFactory* ClapLibrary::pluginFactory() const {
    return static_cast<const clap::PluginFactory*>(entry_->get_factory(clap::kPluginFactoryId));
}

const clap::PresetDiscoveryFactory* ClapLibrary::presetFactory(const char* id) const {
    return static_cast<const clap::PresetDiscoveryFactory*>(entry_->get_factory(id));
}

// --- Events.

ClapEvents::ClapEvents() {
    // The list carries this object's address, which a copy would carry over unchanged; that is why
    // copying is deleted.
    list_.ctx = this;
    list_.size = [](const clap::InputEvents* list) -> std::uint32_t {
        return static_cast<std::uint32_t>(static_cast<const ClapEvents*>(list->ctx)->size());
    };
    list_.get = [](const clap::InputEvents* list, std::uint32_t index) -> const clap::EventHeader* {
        const auto* self = static_cast<const ClapEvents*>(list->ctx);
        if (index >= self->offsets_.size())
            return nullptr;
        // The address is worked out from the offset on each call, since adding an event may move
        // the storage. A pointer handed out earlier is good only until the next add or clear.
        const auto* bytes = reinterpret_cast<const unsigned char*>(self->storage_.data());
        return reinterpret_cast<const clap::EventHeader*>(bytes + self->offsets_[index]);
    };
}

void ClapEvents::clear() {
    storage_.clear();
    offsets_.clear();
}

// Copies the bytes as they are, without looking at the header, so a test can pass a malformed
// event. The size the plug-in reads is the one in the header, which may differ from the size given
// here.
void ClapEvents::addBytes(const void* event, std::size_t size) {
    const std::size_t offset = storage_.size() * sizeof(std::uint64_t);
    // Rounds up to whole 8-byte words so that the next event starts aligned: 20 bytes take (20 +
    // 7) / 8 = 3 words, and the next offset is 24 further on. A size of 0 still takes one word,
    // which gives each event its own offset.
    storage_.resize(storage_.size() + (std::max<std::size_t>(size, 1) + 7) / 8);
    std::memcpy(reinterpret_cast<unsigned char*>(storage_.data()) + offset, event, size);
    offsets_.push_back(offset);
}

ClapOutputEvents::ClapOutputEvents(std::size_t capacity) : capacity_(capacity) {
    // Reserving up front means pushes within this capacity don't allocate during a block. Raising
    // the limit later with setCapacity reserves nothing more.
    events_.reserve(capacity);
    list_.ctx = this;
    list_.try_push = [](const clap::OutputEvents* list, const clap::EventHeader* header) {
        auto* self = static_cast<ClapOutputEvents*>(list->ctx);
        const bool gesture = header && (header->type == clap::kEventParamGestureBegin ||
                                        header->type == clap::kEventParamGestureEnd);
        // A refused event leaves no trace in the list; the plug-in learns of it from the false
        // answer alone. With a capacity of 2, the third push is refused until clear is called.
        if (!header || self->events_.size() >= self->capacity_ ||
            self->refusal_ == Refusal::everything ||
            (gesture && self->refusal_ == Refusal::gestures))
            return false;
        // Only the header is kept for event types not handled below; their param stays kInvalidId
        // and their value NaN, so neither can be mistaken for real data.
        Event event{*header, clap::kInvalidId, std::nan(""), header->size};
        // The header's own size is checked before the cast, because a plug-in may push a record
        // too short to hold the fields read here.
        if (header->type == clap::kEventParamValue &&
            header->size >= sizeof(clap::EventParamValue)) {
            const auto* value = reinterpret_cast<const clap::EventParamValue*>(header);
            event.param = value->param_id;
            event.value = value->value;
        } else if (gesture && header->size >= sizeof(clap::EventParamGesture)) {
            event.param = reinterpret_cast<const clap::EventParamGesture*>(header)->param_id;
        }
        self->events_.push_back(event);
        return true;
    };
}

clap::EventNote noteEvent(std::uint16_t type, std::uint32_t time, std::int16_t key, double velocity,
                          std::int16_t channel) {
    clap::EventNote event{};
    event.header = {sizeof event, time, clap::kCoreEventSpace, type, 0};
    // No note id is assigned, so the plug-in has to match note-ons and note-offs by port, channel
    // and key.
    event.note_id = -1;
    event.port_index = 0;
    event.channel = channel;
    event.key = key;
    event.velocity = velocity;
    return event;
}

clap::EventParamValue paramEvent(std::uint32_t time, clap::Id param, double value) {
    clap::EventParamValue event{};
    event.header = {sizeof event, time, clap::kCoreEventSpace, clap::kEventParamValue, 0};
    event.param_id = param;
    // In CLAP, -1 in these fields is a wildcard: the change addresses the parameter as a whole and
    // not one note, port, channel or key.
    event.note_id = -1;
    event.port_index = event.channel = event.key = -1;
    event.value = value;
    return event;
}

clap::EventMidi midiEvent(std::uint32_t time, std::uint8_t status, std::uint8_t data1,
                          std::uint8_t data2) {
    clap::EventMidi event{};
    event.header = {sizeof event, time, clap::kCoreEventSpace, clap::kEventMidi, 0};
    event.port_index = 0;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    return event;
}

// --- The instance and the host it sees.

ClapInstance* ClapInstance::from(const clap::Host* host) {
    return host ? static_cast<ClapInstance*>(host->host_data) : nullptr;
}

// Serves as both test and gate. A call from a foreign thread is counted, and the callbacks that
// get false skip their work, which keeps the plain vectors and ints in the record and the timer
// list free of data races.
bool ClapInstance::onMainThread() {
    if (std::this_thread::get_id() == mainThread_)
        return true;
    ++record_.callsOffMainThread;
    return false;
}

// The tables are filled by position, so the lambdas must stay in the order of the struct's fields.
const clap::HostParams ClapInstance::kParams = {
    [](const clap::Host* host, std::uint32_t flags) {
        ClapInstance* self = from(host);
        if (self && self->onMainThread())
            self->record_.rescans.push_back(flags);
    },
    [](const clap::Host* host, clap::Id, std::uint32_t) {
        if (ClapInstance* self = from(host))
            self->onMainThread();
    },
    [](const clap::Host* host) {
        ClapInstance* self = from(host);
        if (!self)
            return;
        // No main-thread check here, since this request may come from other threads; the counters
        // are atomic for that reason.
        ++self->record_.flushRequests;
        // While no thread has started processing, audioThread_ holds the default id, which matches
        // no running thread, so nothing is counted then.
        if (std::this_thread::get_id() == self->audioThread_.load())
            ++self->record_.flushRequestsOnAudioThread;
    },
};

const clap::HostState ClapInstance::kState = {
    [](const clap::Host* host) {
        ClapInstance* self = from(host);
        if (self && self->onMainThread())
            ++self->record_.dirtyMarks;
    },
};

// Ids come from a counter starting at 1 and are not reused after an unregister: register,
// unregister, register gives 1 and then 2. Unregistering an unknown id answers false and changes
// nothing.
const clap::HostTimerSupport ClapInstance::kTimers = {
    [](const clap::Host* host, std::uint32_t periodMs, clap::Id* id) {
        ClapInstance* self = from(host);
        if (!self || !id || !self->onMainThread())
            return false;
        *id = self->nextTimer_++;
        self->timers_.push_back(Timer{*id, periodMs});
        return true;
    },
    [](const clap::Host* host, clap::Id id) {
        ClapInstance* self = from(host);
        if (!self || !self->onMainThread())
            return false;
        auto& timers = self->timers_;
        const auto found =
            std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.id == id; });
        if (found == timers.end())
            return false;
        timers.erase(found);
        return true;
    },
};

const clap::HostPresetLoad ClapInstance::kPresetLoad = {
    [](const clap::Host* host, std::uint32_t, const char*, const char* key, std::int32_t,
       const char*) {
        ClapInstance* self = from(host);
        // The key may be null, from which a string can't be built, so a visible placeholder is
        // stored in its place.
        if (self && self->onMainThread())
            self->record_.presetErrors.push_back(key ? key : "(null)");
    },
    [](const clap::Host* host, std::uint32_t, const char*, const char* key) {
        ClapInstance* self = from(host);
        if (self && self->onMainThread())
            self->record_.presetsLoaded.push_back(key ? key : "(null)");
    },
};

const clap::HostGui ClapInstance::kGui = {
    [](const clap::Host*) {},
    [](const clap::Host* host, std::uint32_t width, std::uint32_t height) {
        ClapInstance* self = from(host);
        if (!self || !self->onMainThread())
            return false;
        // Recorded before the answer is given, so a request refused through acceptResize shows up
        // in the list too.
        self->record_.resizeRequests.emplace_back(width, height);
        return self->config_.acceptResize;
    },
    [](const clap::Host*) { return false; },
    [](const clap::Host*) { return false; },
    [](const clap::Host*, bool) {},
};

std::unique_ptr<ClapInstance> ClapInstance::create(const ClapLibrary& library,
                                                   const std::string& id, std::string& error,
                                                   const ClapHostConfig& config) {
    const clap::PluginFactory* factory = library.pluginFactory();
    if (!factory || !factory->create_plugin) {
        error = library.path() + " has no plug-in factory";
        return nullptr;
    }
    std::unique_ptr<ClapInstance> instance(new ClapInstance());
    instance->config_ = config;
    // The thread that calls create becomes the main thread for all later checks.
    instance->mainThread_ = std::this_thread::get_id();
    clap::Host& host = instance->host_;
    host.clap_version = clap::kVersion;
    // The plug-in keeps the address of host_, which is a member of this heap object. Returning the
    // unique_ptr moves the pointer and not the object, so the address stays good.
    host.host_data = instance.get();
    host.name = "Talvo test host";
    host.vendor = "Talvo";
    host.url = "";
    host.version = "1.0";
    host.get_extension = [](const clap::Host* h, const char* extension) -> const void* {
        ClapInstance* self = from(h);
        if (!self || !extension)
            return nullptr;
        // The instance's own copy of the config decides; changing the caller's config after create
        // has no effect here. Ids are compared by content, as the plug-in's strings sit at other
        // addresses than the host's.
        const ClapHostConfig& offer = self->config_;
        if (offer.offerParams && std::strcmp(extension, clap::kExtParams) == 0)
            return &kParams;
        if (offer.offerState && std::strcmp(extension, clap::kExtState) == 0)
            return &kState;
        if (offer.offerTimers && std::strcmp(extension, clap::kExtTimerSupport) == 0)
            return &kTimers;
        if (offer.offerGui && std::strcmp(extension, clap::kExtGui) == 0)
            return &kGui;
        if (offer.offerPresetLoad && std::strcmp(extension, clap::kExtPresetLoad) == 0)
            return &kPresetLoad;
        return nullptr;
    };
    host.request_restart = [](const clap::Host* h) {
        if (ClapInstance* self = from(h))
            ++self->record_.restartRequests;
    };
    host.request_process = [](const clap::Host* h) {
        if (ClapInstance* self = from(h))
            ++self->record_.processRequests;
    };
    host.request_callback = [](const clap::Host* h) {
        if (ClapInstance* self = from(h))
            ++self->record_.callbackRequests;
    };

    // The host struct must be complete by now, because the plug-in may ask for extensions while it
    // initialises.
    const clap::Plugin* plugin = factory->create_plugin(factory, &host, id.c_str());
    if (!plugin) {
        error = library.path() + " makes no plug-in " + id;
        return nullptr;
    }
    if (!plugin->init(plugin)) {
        // plugin_ is not set yet, so the instance's destructor will do nothing; the plug-in has to
        // be destroyed here or it would leak.
        plugin->destroy(plugin);
        error = library.path() + ": plug-in " + id + " failed its init";
        return nullptr;
    }
    // Must be set before the extension calls below, which go through plugin_. An extension the
    // plug-in lacks comes back null, and the methods using it test for that.
    instance->plugin_ = plugin;
    instance->params_ = instance->extension<clap::PluginParams>(clap::kExtParams);
    instance->state_ = instance->extension<clap::PluginState>(clap::kExtState);
    instance->gui_ = instance->extension<clap::PluginGui>(clap::kExtGui);
    instance->timerSupport_ = instance->extension<clap::PluginTimerSupport>(clap::kExtTimerSupport);
    return instance;
}

ClapInstance::~ClapInstance() {
    if (!plugin_)
        return;
    stopProcessing();
    deactivate();
    plugin_->destroy(plugin_);
}

// Answers false without reaching the plug-in when already active; to change the rate or block
// size, deactivate first.
bool ClapInstance::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    if (active_)
        return false;
    active_ = plugin_->activate(plugin_, sampleRate, minFrames, maxFrames);
    return active_;
}

void ClapInstance::deactivate() {
    if (!active_)
        return;
    // Processing has to end before the plug-in is deactivated. The call does nothing if it has
    // already stopped.
    stopProcessing();
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool ClapInstance::startProcessing() {
    if (processing_)
        return true;
    // Set before the call so that a flush request made from inside start_processing already counts
    // as coming from the audio thread.
    audioThread_ = std::this_thread::get_id();
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

void ClapInstance::stopProcessing() {
    if (!processing_)
        return;
    plugin_->stop_processing(plugin_);
    processing_ = false;
    audioThread_ = std::thread::id();
}

// Checks neither active_ nor processing_, so the caller must have activated and started the
// plug-in. Both arrays need room for at least frames samples, and frames should lie within the
// range given to activate.
std::int32_t ClapInstance::process(float* left, float* right, std::uint32_t frames,
                                   const ClapEvents& in, ClapOutputEvents& out) {
    float* channels[2] = {left, right};
    clap::AudioBuffer output{};
    output.data32 = channels;
    output.channel_count = 2;
    clap::Process process{};
    // No running sample clock is kept, and -1 is CLAP's way of saying so.
    process.steady_time = -1;
    process.frames_count = frames;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = in.list();
    process.out_events = out.list();
    return plugin_->process(plugin_, &process);
}

void ClapInstance::flush(const ClapEvents& in, ClapOutputEvents& out) {
    if (params_ && params_->flush)
        params_->flush(plugin_, in.list(), out.list());
}

std::uint32_t ClapInstance::parameterCount() const {
    return params_ ? params_->count(plugin_) : 0;
}

bool ClapInstance::parameterInfo(std::uint32_t index, clap::ParamInfo& info) const {
    return params_ && params_->get_info(plugin_, index, &info);
}

double ClapInstance::value(clap::Id id) const {
    double value = 0.0;
    if (!params_ || !params_->get_value(plugin_, id, &value))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

std::string ClapInstance::valueText(clap::Id id, double value) const {
    // Zero-filled, so the text is a valid empty string even if the plug-in answers true and writes
    // nothing.
    char text[clap::kNameSize] = {};
    if (!params_ || !params_->value_to_text(plugin_, id, value, text, sizeof text))
        return {};
    return text;
}

namespace {

struct WriteStream {
    clap::OStream record;
    std::vector<std::uint8_t>* bytes;
    std::size_t chunk;
};

struct ReadStream {
    clap::IStream record;
    const std::vector<std::uint8_t>* bytes;
    std::size_t chunk;
    std::size_t position;
};

} // namespace

// Replaces what bytes held. The small chunk forces the plug-in to cope with partial writes: with
// chunk 4, a 10-byte write is taken as 4, 4 and 2, provided the plug-in loops on the returned
// count.
bool ClapInstance::saveState(std::vector<std::uint8_t>& bytes, std::size_t chunk) const {
    if (!state_)
        return false;
    bytes.clear();
    WriteStream stream{{}, &bytes, chunk};
    stream.record.ctx = &stream;
    stream.record.write = [](const clap::OStream* s, const void* buffer,
                             std::uint64_t size) -> std::int64_t {
        auto* self = static_cast<WriteStream*>(s->ctx);
        // The minimum is taken in 64 bits before narrowing, so a huge size can't be cut down to a
        // wrong one where size_t is smaller.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, self->chunk));
        const auto* data = static_cast<const std::uint8_t*>(buffer);
        self->bytes->insert(self->bytes->end(), data, data + n);
        return static_cast<std::int64_t>(n);
    };
    return state_->save(plugin_, &stream.record);
}

bool ClapInstance::loadState(const std::vector<std::uint8_t>& bytes, std::size_t chunk) {
    if (!state_)
        return false;
    ReadStream stream{{}, &bytes, chunk, 0};
    stream.record.ctx = &stream;
    stream.record.read = [](const clap::IStream* s, void* buffer,
                            std::uint64_t size) -> std::int64_t {
        auto* self = static_cast<ReadStream*>(s->ctx);
        const std::size_t left = self->bytes->size() - self->position;
        // The smallest of what is asked for, the chunk and what is left. Once nothing is left this
        // is 0, which the plug-in reads as the end of the stream.
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>({size, self->chunk, static_cast<std::uint64_t>(left)}));
        // An empty vector's data may be null, which memcpy must not be given even for zero bytes.
        if (n > 0)
            std::memcpy(buffer, self->bytes->data() + self->position, n);
        self->position += n;
        return static_cast<std::int64_t>(n);
    };
    return state_->load(plugin_, &stream.record);
}

// Ignores the registered periods: a test decides when time passes by calling this. Timers
// registered during the run wait for the next one.
void ClapInstance::runTimers() {
    if (!timerSupport_ || !timerSupport_->on_timer)
        return;
    // A copy: a timer may be unregistered while the timers run.
    const std::vector<Timer> timers = timers_;
    for (const Timer& timer : timers)
        timerSupport_->on_timer(plugin_, timer.id);
}

} // namespace host
