// A small LV2 host on the system's lilv library: loads one bundle as any LV2 host does, and runs
// an instance of its plug-in with control ports, a MIDI atom input and two audio outputs. The
// tests drive talvo.lv2 through it.
#pragma once

#include <lilv/lilv.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lv2host {

// The host's URID map: every URI gets the next number. Any thread may map and unmap.
class UridMap {
public:
    UridMap();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID id) const; // nullptr for a number never given
    LV2_URID_Map* feature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID id);
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
    mutable std::mutex lock_;
    std::map<std::string, LV2_URID> ids_;
};

struct PortDescription {
    std::string symbol;
    std::string name;
    bool control = false, audio = false, atom = false, input = false;
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
    std::vector<std::string> properties;                    // URIs of lv2:portProperty
    std::vector<std::pair<float, std::string>> scalePoints; // sorted by value
    std::string designation, group;                         // URIs, or empty
};

struct Preset {
    std::string uri;
    std::string label;
    std::map<std::string, float> values; // by port symbol
};

// The bundle loaded into a lilv world of its own.
class Bundle {
public:
    static std::unique_ptr<Bundle> load(const std::string& bundlePath, const std::string& pluginUri,
                                        std::string& error);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    LilvWorld* world() const { return world_; }
    const LilvPlugin* plugin() const { return plugin_; }
    UridMap& urids() { return urids_; }
    const std::vector<PortDescription>& ports() const { return ports_; }
    // Index of the port with this symbol, or -1.
    int portIndex(const std::string& symbol) const;
    // The presets that apply to the plug-in, ordered by URI as the host lists them.
    std::vector<Preset> presets();
    // The nodes lilv has for a property of the plug-in (as strings).
    std::vector<std::string> pluginValues(const char* propertyUri) const;

private:
    Bundle() = default;
    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    UridMap urids_;
    std::vector<PortDescription> ports_;
};

// A MIDI input buffer: an atom sequence built event by event.
class AtomSequence {
public:
    explicit AtomSequence(UridMap& urids, std::size_t capacityBytes = 32768);
    void clear();
    // An event with a body of `size` bytes of type `type` (a URID); false when full.
    bool add(std::int64_t frames, LV2_URID type, const void* body, std::uint32_t size);
    bool addMidi(std::int64_t frames, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // The buffer as the plug-in sees it, for tests that write broken sequences by hand.
    std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(storage_.data()); }
    std::size_t capacity() const { return storage_.size() * sizeof(std::uint64_t); }
    LV2_URID midiEvent() const { return midiEvent_; }

private:
    std::vector<std::uint64_t> storage_; // 8-byte aligned, as atoms are
    LV2_URID sequence_, midiEvent_;
};

// The body of an atom:Object asking patch:Get of a property (of every one for an empty URI).
std::vector<std::uint8_t> patchGetBody(UridMap& urids, const std::string& property);

// A patch:Set the plug-in wrote to its notify output.
struct Notification {
    std::string property; // URI
    std::string path;     // an atom:Path's text
};

// Whether the host offers the worker feature, and how it works the jobs a run schedules: as soon
// as the run returns, their answers given at once (as a host does when it renders offline), or
// on a thread of the host's, their answers given after a later run (as jalv does).
enum class Worker { none, afterRun, thread };

// One instance of the bundle's plug-in with its ports connected, the notify output included.
class Instance {
public:
    // `maxBlock` > 0: offered as buf-size:maxBlockLength and nominalBlockLength through the
    // options feature; 0: no options feature. The log feature is always offered.
    static std::unique_ptr<Instance> create(Bundle& bundle, double sampleRate,
                                            std::int32_t maxBlock, std::string& error,
                                            Worker worker = Worker::none);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void activate();
    void deactivate();
    // Runs `frames` frames with the MIDI queued in midi() into the two outputs, then clears it.
    void run(std::uint32_t frames, float* left, float* right);

    float& control(int port) { return controls_[port]; }
    AtomSequence& midi() { return midi_; }
    // Sets the control ports from a preset, as a host's preset menu does.
    void applyPreset(const Preset& preset);
    LilvInstance* lilv() const { return instance_; }
    const LV2_Descriptor* descriptor() const;

    // patch:Set of a property to a path, and patch:Get of one (every one for an empty URI), as
    // events of the next run.
    bool setPath(const std::string& property, const std::string& path);
    bool getProperty(const std::string& property);
    // The patch:Set messages of the last run's notify output.
    std::vector<Notification> notifications();
    // Whether every job scheduled has been worked and its answers given (Worker::thread).
    bool workerIdle();
    // What the plug-in wrote to the log feature, one entry a call.
    const std::vector<std::string>& log() const { return log_; }

    // The state as a host saves it with lilv (port values included) and restores it; the text
    // is lilv's Turtle of it.
    std::string saveState();
    bool restoreState(const std::string& text);
    // A preset of the bundle restored as a host's preset menu restores it: through the state.
    bool restorePreset(const std::string& uri);
    const LV2_State_Interface* stateInterface() const;

private:
    Instance(Bundle& bundle)
        : bundle_(bundle), midi_(bundle.urids()), notify_(bundle.urids()),
          notified_(notify_.capacity() / sizeof(std::uint64_t)) {}
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                          const void* data);
    static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
    static int logVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args);
    void restore(LilvState* state);
    void workJobs();
    void workOnThread();
    void giveAnswers(std::vector<std::vector<std::uint8_t>>& answers);
    std::vector<const LV2_Feature*> features();

    Bundle& bundle_;
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;
    AtomSequence midi_;
    AtomSequence notify_;
    int midiPort_ = -1, notifyPort_ = -1;
    // What the last run wrote to the notify output, copied as it was (a run allocates nothing
    // of the host's, for the allocation tests).
    std::vector<std::uint64_t> notified_;
    LV2_URID chunkType_ = 0;
    std::vector<std::string> log_;
    Worker worker_ = Worker::none;
    // The worker's queues: guarded by the lock, the thread woken by `wake`.
    std::mutex workLock_;
    std::condition_variable wake_;
    std::vector<std::vector<std::uint8_t>> jobs_, answers_;
    bool stopWorking_ = false, working_ = false;
    std::thread workThread_;
    LV2_Worker_Schedule schedule_{};
    LV2_Log_Log logger_{};
    LV2_Feature mapFeature_{}, unmapFeature_{}, optionsFeature_{}, scheduleFeature_{},
        logFeature_{};
    std::vector<int> audioPorts_;
    bool active_ = false;
    std::int32_t blockLength_ = 0;
    std::vector<LV2_Options_Option> options_;
};

} // namespace lv2host
