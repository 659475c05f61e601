// A small CLAP host: loads a .clap file as a DAW does, makes instances through its factory and
// talks to them through the format's records only. It offers the host extensions an instrument
// asks for (parameters, state, timers, preset loading) and writes down every call the plug-in
// makes on it, with the thread it came from. Used by the tests.
#pragma once

#include "formats/clap/abi/clap_extensions.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace host {

// A loaded .clap file with its entry initialised; deinitialised and unloaded when destroyed.
class ClapLibrary {
public:
    static std::unique_ptr<ClapLibrary> open(const std::string& path, std::string& error);
    // An entry linked into this program (the fuzz targets), initialised as a loaded one is.
    static std::unique_ptr<ClapLibrary> inProcess(const clap::PluginEntry& entry,
                                                  const std::string& name);
    ~ClapLibrary();
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    const clap::PluginEntry& entry() const { return *entry_; }
    const clap::PluginFactory* pluginFactory() const;
    const clap::PresetDiscoveryFactory* presetFactory(const char* id) const;
    const std::string& path() const { return path_; }

private:
    ClapLibrary() = default;
    void* handle_ = nullptr;
    const clap::PluginEntry* entry_ = nullptr;
    std::string path_;
};

// A block's input events as the plug-in reads them: any bytes, in the order added.
class ClapEvents {
public:
    void clear();
    void addBytes(const void* event, std::size_t size);
    template <typename Event> void add(const Event& event) { addBytes(&event, sizeof event); }
    std::size_t size() const { return offsets_.size(); }
    const clap::InputEvents* list() const { return &list_; }
    ClapEvents();
    ClapEvents(const ClapEvents&) = delete;
    ClapEvents& operator=(const ClapEvents&) = delete;

private:
    std::vector<std::uint64_t> storage_; // 8-byte aligned, as hosts hand events over
    std::vector<std::size_t> offsets_;   // in bytes
    clap::InputEvents list_{};
};

// The plug-in's output events: copies of what it pushed, up to a capacity.
class ClapOutputEvents {
public:
    explicit ClapOutputEvents(std::size_t capacity = 4096);
    ClapOutputEvents(const ClapOutputEvents&) = delete;
    ClapOutputEvents& operator=(const ClapOutputEvents&) = delete;
    void clear() { events_.clear(); }
    void setCapacity(std::size_t capacity) { capacity_ = capacity; }
    // What try_push refuses besides events past the capacity, as some hosts' lists do.
    enum class Refusal { none, gestures, everything };
    void setRefusal(Refusal refusal) { refusal_ = refusal; }
    const clap::OutputEvents* list() const { return &list_; }

    struct Event {
        clap::EventHeader header;
        clap::Id param;     // parameter events
        double value;       // value events
        std::uint32_t size; // as the header said
    };
    const std::vector<Event>& events() const { return events_; }

private:
    std::vector<Event> events_;
    std::size_t capacity_;
    Refusal refusal_ = Refusal::none;
    clap::OutputEvents list_{};
};

// Event records with the fields a host fills in.
clap::EventNote noteEvent(std::uint16_t type, std::uint32_t time, std::int16_t key, double velocity,
                          std::int16_t channel = 0);
clap::EventParamValue paramEvent(std::uint32_t time, clap::Id param, double value);
clap::EventMidi midiEvent(std::uint32_t time, std::uint8_t status, std::uint8_t data1,
                          std::uint8_t data2);

// What the host offers and answers. Tests change it before creating an instance.
struct ClapHostConfig {
    bool offerParams = true;
    bool offerState = true;
    bool offerTimers = true;
    bool offerPresetLoad = true;
    bool offerGui = true;     // the host's gui extension
    bool acceptResize = true; // its request_resize answer
};

// What the plug-in asked of the host, and on which threads. The counts may be written from any
// thread; the lists only by main-thread calls made on the main thread.
struct ClapHostRecord {
    std::atomic<int> flushRequests{0};
    std::atomic<int> processRequests{0};
    std::atomic<int> restartRequests{0};
    std::atomic<int> callbackRequests{0};
    std::vector<std::uint32_t> rescans; // parameter rescan flags, in order
    int dirtyMarks = 0;
    std::vector<std::string> presetsLoaded;                              // load keys
    std::vector<std::string> presetErrors;                               // load keys
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests; // width, height
    std::atomic<int> callsOffMainThread{0};         // main-thread calls made on another thread
    std::atomic<int> flushRequestsOnAudioThread{0}; // request_flush is for every other thread
};

class ClapInstance {
public:
    // Creates and initialises the plug-in with this id; null and a message on failure.
    static std::unique_ptr<ClapInstance> create(const ClapLibrary& library, const std::string& id,
                                                std::string& error,
                                                const ClapHostConfig& config = {});
    ~ClapInstance(); // stops, deactivates and destroys
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clap::Plugin* plugin() const { return plugin_; }
    template <typename Extension> const Extension* extension(const char* id) const {
        return static_cast<const Extension*>(plugin_->get_extension(plugin_, id));
    }
    const clap::PluginParams* params() const { return params_; }
    const clap::PluginGui* gui() const { return gui_; }
    ClapHostRecord& record() { return record_; }

    bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool active() const { return active_; }
    // The thread that calls process from now on (the audio thread) starts and stops it.
    bool startProcessing();
    void stopProcessing();
    // One run into two output arrays; the plug-in's answer.
    std::int32_t process(float* left, float* right, std::uint32_t frames, const ClapEvents& in,
                         ClapOutputEvents& out);
    void flush(const ClapEvents& in, ClapOutputEvents& out);

    // Parameters through the params extension.
    std::uint32_t parameterCount() const;
    bool parameterInfo(std::uint32_t index, clap::ParamInfo& info) const;
    double value(clap::Id id) const;                        // NaN when the plug-in answers false
    std::string valueText(clap::Id id, double value) const; // empty when it answers false

    // State through the state extension, moved in pieces of at most `chunk` bytes.
    bool saveState(std::vector<std::uint8_t>& bytes, std::size_t chunk = 1 << 20) const;
    bool loadState(const std::vector<std::uint8_t>& bytes, std::size_t chunk = 1 << 20);

    // The editor's timers the plug-in registered: each called once (as a main loop does).
    std::size_t timerCount() const { return timers_.size(); }
    void runTimers();

private:
    ClapInstance() = default;
    static ClapInstance* from(const clap::Host* host);
    bool onMainThread(); // counts the call when it is not

    static const clap::HostParams kParams;
    static const clap::HostState kState;
    static const clap::HostTimerSupport kTimers;
    static const clap::HostPresetLoad kPresetLoad;
    static const clap::HostGui kGui;

    clap::Host host_{};
    ClapHostConfig config_;
    const clap::Plugin* plugin_ = nullptr;
    const clap::PluginParams* params_ = nullptr;
    const clap::PluginState* state_ = nullptr;
    const clap::PluginGui* gui_ = nullptr;
    const clap::PluginTimerSupport* timerSupport_ = nullptr;
    std::thread::id mainThread_;
    std::atomic<std::thread::id> audioThread_{};
    bool active_ = false;
    bool processing_ = false;
    ClapHostRecord record_;
    struct Timer {
        clap::Id id;
        std::uint32_t periodMs;
    };
    std::vector<Timer> timers_;
    clap::Id nextTimer_ = 1;
};

} // namespace host
