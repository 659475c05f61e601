// The tuning of an LV2 instance. The state keeps it as the texts of its Scala scale and keyboard
// map; a host or user loads them from files named by patch:Set on the control input, read by the
// host's worker thread; patch:Get is answered, and every change told, on the notify output.
//
// The plug-in takes a tuning only through 'TlTu' and gives its payload through 'TlTc', from the
// worker, save and restore, never from run(); its table reaches the audio thread lock-free.
#pragma once

#include "formats/adapter/embedded_plugin.h"
#include "formats/lv2/lv2_abi.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace talvo::lv2_adapter {

// The longest path a patch:Set may name, in bytes without its terminator.
constexpr std::size_t kMaxPathBytes = 4096;

class TuningControl {
public:
    TuningControl(adapter::EmbeddedPlugin& plugin, const lv2::UridMap& map,
                  const lv2::Feature* const* features);

    // --- The audio thread, within run().
    // A patch:Set of a file property schedules its reading; a patch:Get is answered at the end of
    // the run. Other atoms are left alone.
    void takeMessage(const lv2::Atom& atom);
    // Begins the notify output's sequence and writes the answers and changes that fit; the rest
    // wait for a later run.
    void writeNotifications(lv2::AtomSequence* notify);
    lv2::WorkerStatus workResponse(std::uint32_t size, const void* body);

    // --- Any thread but the audio thread.
    lv2::WorkerStatus work(lv2::WorkerRespondFunction respond, lv2::WorkerRespondHandle handle,
                           std::uint32_t size, const void* data);
    lv2::StateStatus save(lv2::StateStoreFunction store, lv2::StateHandle handle);
    // Not concurrent with run() (LV2's instantiation class): it may set what run() reads.
    lv2::StateStatus restore(lv2::StateRetrieveFunction retrieve, lv2::StateHandle handle);

private:
    static constexpr std::uint32_t kFiles = 2; // the scale's property, the keyboard map's

    struct Urids {
        lv2::Urid object = 0, resource = 0, blank = 0, urid = 0, path = 0, string = 0, chunk = 0;
        lv2::Urid sequence = 0;
        lv2::Urid patchSet = 0, patchGet = 0, patchProperty = 0, patchValue = 0;
        lv2::Urid stateKey[kFiles] = {};
        lv2::Urid keepTuning = 0, boolean = 0;
        lv2::Urid fileProperty[kFiles] = {};
        lv2::Urid logError = 0;
    };

    // The file property a URID names, or kFiles.
    std::uint32_t fileOf(lv2::Urid property) const;
    // A patch:Set of the property's path after the events in `notify`, which is `buffer`.
    bool appendSet(lv2::AtomSequence& notify, std::uint8_t* buffer, std::uint32_t capacity,
                   std::uint32_t file);
    // A text of the state under `key`: false when it is there but not a text of ours.
    bool storedText(lv2::StateRetrieveFunction retrieve, lv2::StateHandle handle, lv2::Urid key,
                    std::string& text, bool& present) const;
    // Whether the state says to keep the tuning playing (a factory preset's does).
    bool keepsTuning(lv2::StateRetrieveFunction retrieve, lv2::StateHandle handle) const;
    // The payload playing, read through 'TlTc' (the caller holds `exchanging`).
    std::string currentPayload();
    void log(const std::string& message) const;

    adapter::EmbeddedPlugin& plugin;
    Urids urids;
    const lv2::WorkerSchedule* schedule = nullptr;
    const lv2::Log* logger = nullptr;
    // Serialises the worker, save and restore around 'TlTu' and 'TlTc'.
    std::mutex exchanging;

    // The audio thread's: the path each property was last loaded from (empty when the tuning came
    // from the state or nothing was loaded), the properties whose value is yet to be told, and
    // the request being handed to the worker.
    char paths[kFiles][kMaxPathBytes + 1] = {};
    bool untold[kFiles] = {};
    char request[sizeof(std::uint32_t) + kMaxPathBytes + 1] = {};
};

} // namespace talvo::lv2_adapter
