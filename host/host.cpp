/*
 * Drives a VST 2 plug-in through its AEffect record. A Library supplies the entry function,
 * Plugin::create() calls it, and from then on traffic runs both ways: the host calls the record's
 * function pointers, while the plug-in calls back into Plugin::callback(), which finds the
 * instance and lets answer() log the call and reply from config_. A Plugin keeps no hold on its
 * Library, yet closing it still runs plug-in code, so the Library has to outlive it. MidiEvents
 * builds the event list that is passed to processEvents() before a block is processed.
 */
#include "host/host.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

namespace {

// The instance whose entry call is running: the plug-in may call back before the host has had a
// chance to store itself in the record's `user` field.
thread_local Plugin* pluginBeingCreated = nullptr;

// Calls recorded before the vector grows; growing allocates, and a test that counts allocations
// around a process call must see none of ours.
constexpr std::size_t kReservedCalls = 4096;

// Text lengths a VST 2 host writes into the plug-in's buffers, terminator included.
constexpr std::size_t kHostStringCapacity = 64;

// Cuts the text to 63 bytes and then terminates it: a 70-byte name leaves 63 bytes and a zero at
// index 63. Bytes after the terminator keep their old contents, and a null buffer is skipped.
void copyHostString(const std::string& text, void* ptr) {
    if (!ptr)
        return;
    const std::size_t length = std::min(text.size(), kHostStringCapacity - 1);
    std::memcpy(ptr, text.data(), length);
    static_cast<char*>(ptr)[length] = 0;
}

} // namespace

#if defined(_WIN32)

namespace {

std::string lastErrorText() {
    // Read first, because later system calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    char message[512] = {};
    // System messages can contain insert marks such as %1. No arguments are passed here, so the
    // flag has to leave them unexpanded.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, message, sizeof(message), nullptr);
    std::string text(message, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // FormatMessageA returns length 0 when it has no text for the code, so code 126 would then
    // read "error 126".
    return text.empty() ? "error " + std::to_string(code) : text;
}

} // namespace

std::unique_ptr<Library> Library::open(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error = "cannot load " + path + ": " + lastErrorText();
        return nullptr;
    }
    FARPROC symbol = GetProcAddress(module, "VSTPluginMain");
    if (!symbol)
        symbol = GetProcAddress(module, "main");
    if (!symbol) {
        error = path + " exports neither VSTPluginMain nor main";
        FreeLibrary(module);
        return nullptr;
    }
    std::unique_ptr<Library> library(new Library());
    library->handle_ = reinterpret_cast<void*>(module);
    // The step through void (*)() keeps compilers that warn about casts between unlike function
    // types quiet; the address itself is unchanged.
    library->entry_ = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(symbol));
    library->path_ = path;
    return library;
}

Library::~Library() {
    if (handle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
}

#else

std::unique_ptr<Library> Library::open(const std::string& path, std::string& error) {
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call.
    // RTLD_LOCAL keeps this plug-in's exports from satisfying symbols of libraries loaded after
    // it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message when read, so the pointer is fetched once and tested, not
        // asked for twice.
        const char* message = dlerror();
        error = "cannot load " + path + ": " + (message ? message : "unknown error");
        return nullptr;
    }
    void* symbol = dlsym(handle, "VSTPluginMain");
    if (!symbol)
        symbol = dlsym(handle, "main");
    if (!symbol) {
        error = path + " exports neither VSTPluginMain nor main";
        dlclose(handle);
        return nullptr;
    }
    std::unique_ptr<Library> library(new Library());
    library->handle_ = handle;
    library->entry_ = reinterpret_cast<Entry>(symbol);
    library->path_ = path;
    return library;
}

std::unique_ptr<Library> Library::inProcess(Entry entry, const std::string& name) {
    std::unique_ptr<Library> library(new Library());
    // handle_ stays null, which tells the destructor that there is no module to unload.
    library->entry_ = entry;
    library->path_ = name;
    return library;
}

Library::~Library() {
    if (handle_)
        dlclose(handle_);
}

#endif

std::unique_ptr<Plugin> Plugin::create(const Library& library, const HostConfig& config,
                                       std::string& error) {
    std::unique_ptr<Plugin> plugin(new Plugin());
    plugin->config_ = config;
    // Reserved before the entry runs, since the entry may already make calls that answer()
    // records.
    plugin->calls_.reserve(kReservedCalls);
    if (!library.entry()) {
        error = "no entry point";
        return nullptr;
    }
    // Saved and restored rather than reset to null, so a create() nested inside another plug-in's
    // entry on this thread gives the outer instance its callbacks back.
    Plugin* previous = pluginBeingCreated;
    pluginBeingCreated = plugin.get();
    vst2::AEffect* effect = library.entry()(&Plugin::callback);
    pluginBeingCreated = previous;
    if (!effect) {
        error = library.path() + ": the entry answered no plug-in";
        return nullptr;
    }
    // effect_ is still null on this path, so destroying the instance sends no effClose to a record
    // that failed the check.
    if (effect->magic != vst2::kEffectMagic) {
        error = library.path() + ": the entry answered a record without the VST magic";
        return nullptr;
    }
    // From here on callback() finds the instance through the record, on whichever thread the
    // plug-in calls.
    effect->user = plugin.get();
    plugin->effect_ = effect;
    return plugin;
}

Plugin::~Plugin() {
    close();
}

// The plug-in receives a plain function pointer, so the instance has to be recovered on each call:
// from the record's user field once it is set, otherwise from the creation in progress on this
// thread.
vst2::VstIntPtr VST_CALLBACK Plugin::callback(vst2::AEffect* effect, vst2::VstInt32 opcode,
                                              vst2::VstInt32 index, vst2::VstIntPtr value,
                                              void* ptr, float opt) {
    Plugin* plugin = nullptr;
    if (effect && effect->user)
        plugin = static_cast<Plugin*>(effect->user);
    else
        plugin = pluginBeingCreated;
    // With no instance to ask, the version query still gets 2400 and other opcodes get 0. Such
    // calls are not recorded.
    if (!plugin)
        return opcode == vst2::audioMasterVersion ? 2400 : 0;
    return plugin->answer(opcode, index, value, ptr, opt);
}

vst2::VstIntPtr Plugin::answer(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value,
                               void* ptr, float opt) {
    // Logged before the switch, so opcodes the host does not support show up in calls() too. The
    // ptr argument is not kept, as its target may not outlive the call.
    calls_.push_back(HostCall{opcode, index, value, opt});
    switch (opcode) {
    case vst2::audioMasterVersion:
        return config_.version;
    case vst2::audioMasterGetVendorString:
        if (!config_.answerStrings)
            return 0;
        copyHostString(config_.vendor, ptr);
        return 1;
    case vst2::audioMasterGetProductString:
        if (!config_.answerStrings)
            return 0;
        copyHostString(config_.product, ptr);
        return 1;
    case vst2::audioMasterGetVendorVersion:
        return config_.vendorVersion;
    case vst2::audioMasterGetSampleRate:
        // The reply is an integer, so a fractional rate loses its fraction: 44100.5 is answered as
        // 44100.
        return static_cast<vst2::VstIntPtr>(config_.sampleRate);
    case vst2::audioMasterGetBlockSize:
        return config_.blockSize;
    case vst2::audioMasterSizeWindow:
        return config_.acceptSizeWindow ? 1 : 0;
    case vst2::audioMasterWantMidi:
    case vst2::audioMasterAutomate:
    case vst2::audioMasterBeginEdit:
    case vst2::audioMasterEndEdit:
        return 1;
    default:
        return 0;
    }
}

// Returns 0 without reaching the plug-in once close() has cleared effect_, which a caller cannot
// tell from a plug-in that answered 0.
vst2::VstIntPtr Plugin::dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value,
                                 void* ptr, float opt) {
    if (!effect_)
        return 0;
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void Plugin::setParameter(vst2::VstInt32 index, float value) {
    if (effect_)
        effect_->setParameter(effect_, index, value);
}

float Plugin::getParameter(vst2::VstInt32 index) {
    return effect_ ? effect_->getParameter(effect_, index) : 0.0f;
}

vst2::VstIntPtr Plugin::processEvents(vst2::VstEvents* events) {
    return dispatch(vst2::effProcessEvents, 0, 0, events);
}

// Does nothing if the record has no such function or is closed; the output buffers then keep what
// they held.
void Plugin::process(float** inputs, float** outputs, vst2::VstInt32 frames) {
    if (effect_ && effect_->process)
        effect_->process(effect_, inputs, outputs, frames);
}

void Plugin::processReplacing(float** inputs, float** outputs, vst2::VstInt32 frames) {
    if (effect_ && effect_->processReplacing)
        effect_->processReplacing(effect_, inputs, outputs, frames);
}

void Plugin::close() {
    if (!effect_)
        return;
    vst2::AEffect* effect = effect_;
    // Cleared before effClose goes out, because the plug-in may free the record during that call.
    // A second close(), including the destructor's, then returns early.
    effect_ = nullptr;
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
}

void Plugin::start(float sampleRate, vst2::VstInt32 blockSize) {
    // The config is updated before effOpen, so a plug-in that asks for rate or block size while
    // opening gets the new values.
    config_.sampleRate = sampleRate;
    config_.blockSize = blockSize;
    dispatch(vst2::effOpen);
    // The rate travels in opt, whereas the block size and the mains switch below travel in value.
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(vst2::effSetBlockSize, 0, blockSize);
    dispatch(vst2::effMainsChanged, 0, 1);
}

std::string Plugin::text(vst2::VstInt32 opcode, vst2::VstInt32 index, int capacity) {
    // Also protects buffer.back() below, which needs at least one byte.
    if (capacity <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(capacity), 0);
    dispatch(opcode, index, 0, buffer.data());
    // Ends the text even if the plug-in filled the whole buffer: with capacity 8, eight written
    // characters come back as seven. The capacity is not passed to the plug-in, so the buffer must
    // be large enough for what it writes.
    buffer.back() = 0;
    return std::string(buffer.data());
}

int Plugin::countCalls(vst2::VstInt32 opcode) const {
    return static_cast<int>(std::count_if(
        calls_.begin(), calls_.end(), [opcode](const HostCall& c) { return c.opcode == opcode; }));
}

MidiEvents::MidiEvents(std::size_t capacity) {
    events_.reserve(capacity);
    // Room for the largest list get() builds for this many events, so add() and get() do not
    // allocate until capacity is exceeded. The extra sizeof(VstEvents) covers the minimum size
    // used there, even for capacity 0.
    list_.reserve(offsetof(vst2::VstEvents, events) + capacity * sizeof(vst2::VstEvent*) +
                  sizeof(vst2::VstEvents));
}

void MidiEvents::clear() {
    events_.clear();
}

void MidiEvents::add(vst2::VstInt32 deltaFrames, std::uint8_t status, std::uint8_t data1,
                     std::uint8_t data2) {
    vst2::VstMidiEvent midi{};
    midi.type = vst2::kVstMidiType;
    midi.byteSize = sizeof(vst2::VstMidiEvent);
    midi.deltaFrames = deltaFrames;
    midi.midiData[0] = static_cast<char>(status);
    midi.midiData[1] = static_cast<char>(data1);
    midi.midiData[2] = static_cast<char>(data2);
    vst2::VstEvent event{};
    // The MIDI event is stored under the generic type by copying its bytes, so VstMidiEvent must
    // be at least as large as VstEvent. The plug-in reads the type field to know which layout it
    // has.
    std::memcpy(&event, &midi, sizeof(event));
    events_.push_back(event);
}

void MidiEvents::addEvent(const vst2::VstEvent& event) {
    events_.push_back(event);
}

vst2::VstEvents* MidiEvents::get() {
    const std::size_t header = offsetof(vst2::VstEvents, events);
    // VstEvents ends in an array that grows past its declared length, so the size is header plus
    // one pointer per event. The lower bound keeps a whole struct in place for an empty or very
    // short list.
    const std::size_t bytes =
        std::max(sizeof(vst2::VstEvents), header + events_.size() * sizeof(vst2::VstEvent*));
    list_.assign(bytes, 0);
    auto* list = reinterpret_cast<vst2::VstEvents*>(list_.data());
    list->numEvents = static_cast<vst2::VstInt32>(events_.size());
    // The list points into events_ instead of copying from it. A later add() may move that
    // storage, which is why the list has to be fetched again after changes.
    auto** pointers = reinterpret_cast<vst2::VstEvent**>(list_.data() + header);
    for (std::size_t i = 0; i < events_.size(); ++i)
        pointers[i] = &events_[i];
    return list;
}

} // namespace host
