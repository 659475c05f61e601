// A small LV2 host on the system's lilv library: loads one bundle as any LV2 host does, and runs
// an instance of its plug-in with control ports, a MIDI atom input and two audio outputs. The
// tests drive talvo.lv2 through it.
#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2host {

// The host's URID map: every URI gets the next number.
class UridMap {
public:
    UridMap();
    LV2_URID map(const char* uri);
    LV2_URID_Map* feature() { return &map_; }

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
    LV2_URID_Map map_;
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

// One instance of the bundle's plug-in with its ports connected.
class Instance {
public:
    // `maxBlock` > 0: offered as buf-size:maxBlockLength and nominalBlockLength through the
    // options feature; 0: no options feature.
    static std::unique_ptr<Instance> create(Bundle& bundle, double sampleRate,
                                            std::int32_t maxBlock, std::string& error);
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

private:
    Instance(Bundle& bundle) : bundle_(bundle), midi_(bundle.urids()) {}
    Bundle& bundle_;
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;
    AtomSequence midi_;
    int midiPort_ = -1;
    std::vector<int> audioPorts_;
    bool active_ = false;
    std::int32_t blockLength_ = 0;
    std::vector<LV2_Options_Option> options_;
};

} // namespace lv2host
