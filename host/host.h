// A small VST 2 host: loads a plug-in file as a DAW does and talks to it through the binary
// interface only. Used by the tests, talvo-render and the benches.
#pragma once

#include "platform/vst2/aeffect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// What the host answers when the plug-in asks. Tests change it between calls.
struct HostConfig {
    vst2::VstInt32 version = 2400;      // audioMasterVersion; 0 makes a plug-in refuse to load
    std::string vendor = "Talvo Test";  // audioMasterGetVendorString
    std::string product = "Talvo Host"; // audioMasterGetProductString
    bool answerStrings = true;          // false: leave the plug-in's buffers unwritten, answer 0
    vst2::VstInt32 vendorVersion = 1;   // audioMasterGetVendorVersion
    float sampleRate = 44100.0f;        // audioMasterGetSampleRate
    vst2::VstInt32 blockSize = 512;     // audioMasterGetBlockSize
    bool acceptSizeWindow = true;       // audioMasterSizeWindow answered 1, or 0 (refused)
};

// One call the plug-in made on the host.
struct HostCall {
    vst2::VstInt32 opcode;
    vst2::VstInt32 index;
    vst2::VstIntPtr value;
    float opt;
};

// A loaded plug-in file (shared object or DLL). Unloaded when destroyed.
class Library {
public:
    // Loads the file and finds its entry (VSTPluginMain, then main). Null and a message on failure.
    static std::unique_ptr<Library> open(const std::string& path, std::string& error);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    using Entry = vst2::AEffect*(VST_CALLBACK*)(vst2::HostCallback);
    // An entry linked into this program (a plug-in built as a library): the same host calls,
    // with the plug-in's objects reachable in-process. `name` stands for the path in messages.
    static std::unique_ptr<Library> inProcess(Entry entry, const std::string& name);
    Entry entry() const { return entry_; }
    const std::string& path() const { return path_; }

private:
    Library() = default;
    void* handle_ = nullptr;
    Entry entry_ = nullptr;
    std::string path_;
};

// One plug-in instance with its own host callback and record of calls.
class Plugin {
public:
    // Calls the entry with this instance's callback; null and a message when the entry answers
    // null or a record without the VST magic. The record is not opened (effOpen) here.
    static std::unique_ptr<Plugin> create(const Library& library, const HostConfig& config,
                                          std::string& error);
    ~Plugin(); // sends effClose unless close() ran
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    vst2::AEffect* effect() const { return effect_; }
    HostConfig& config() { return config_; }

    vst2::VstIntPtr dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index = 0,
                             vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
    void setParameter(vst2::VstInt32 index, float value);
    float getParameter(vst2::VstInt32 index);
    vst2::VstIntPtr processEvents(vst2::VstEvents* events);
    void process(float** inputs, float** outputs, vst2::VstInt32 frames);
    void processReplacing(float** inputs, float** outputs, vst2::VstInt32 frames);
    void close(); // effClose; the record is gone afterwards

    // The usual start-up sequence of a host: effOpen, sample rate, block size, mains on.
    void start(float sampleRate, vst2::VstInt32 blockSize);

    // Text queries into a zero-filled buffer of `capacity` bytes (hosts commonly give 256).
    std::string text(vst2::VstInt32 opcode, vst2::VstInt32 index = 0, int capacity = 256);
    std::string parameterName(vst2::VstInt32 index) { return text(vst2::effGetParamName, index); }
    std::string parameterLabel(vst2::VstInt32 index) { return text(vst2::effGetParamLabel, index); }
    std::string parameterDisplay(vst2::VstInt32 index) {
        return text(vst2::effGetParamDisplay, index);
    }
    std::string programName() { return text(vst2::effGetProgramName); }

    // Every call the plug-in made on this host since the last clearCalls().
    const std::vector<HostCall>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    int countCalls(vst2::VstInt32 opcode) const;

private:
    Plugin() = default;
    static vst2::VstIntPtr VST_CALLBACK callback(vst2::AEffect* effect, vst2::VstInt32 opcode,
                                                 vst2::VstInt32 index, vst2::VstIntPtr value,
                                                 void* ptr, float opt);
    vst2::VstIntPtr answer(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value,
                           void* ptr, float opt);

    vst2::AEffect* effect_ = nullptr;
    HostConfig config_;
    std::vector<HostCall> calls_;
};

// A block's MIDI events in the layout processEvents expects. Holds its storage; reuse with clear().
class MidiEvents {
public:
    explicit MidiEvents(std::size_t capacity = 512);
    void clear();
    void add(vst2::VstInt32 deltaFrames, std::uint8_t status, std::uint8_t data1,
             std::uint8_t data2);
    void addEvent(const vst2::VstEvent& event); // any type, as given
    std::size_t size() const { return events_.size(); }
    vst2::VstEvents* get(); // valid until the next add/clear

private:
    std::vector<vst2::VstEvent> events_;
    std::vector<unsigned char> list_;
};

} // namespace host
