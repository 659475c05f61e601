/*
 * Gives each plug-in object its access to a tuning master through one library copy shared by the
 * whole process. The first client made loads that copy and the last one destroyed deletes it, both
 * under one mutex. In between, the key filter and pitch queries read through the client's own
 * pointer without the lock, which holds because each registered client is counted and so keeps the
 * library in place. The queries test no pointer to the library, so they need a client that is
 * registered.
 */
#include "shell/mts_esp_client.h"

#include "engine/tuning.h"
#include "platform/module/shared_library.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

namespace talvo {

// The library's functions, as it exports them (C linkage; a key is a char, a channel a signed
// char 0..15), and its tables of 128 frequencies in Hz, which stay where they are while it is
// loaded.
struct MtsEspLibrary {
    SharedLibrary file;
    // An export the file lacks stays null here. After loadLibrary only hasMaster, tuningTable and
    // frequencies are sure to be set; the others are tested before each call.
    void (*registerClient)() = nullptr;
    void (*deregisterClient)() = nullptr;
    bool (*hasMaster)() = nullptr;
    bool (*shouldFilterNote)(char, signed char) = nullptr;
    bool (*shouldFilterNoteMultiChannel)(char, signed char) = nullptr;
    const double* (*tuningTable)() = nullptr;
    const double* (*multiChannelTuningTable)(signed char) = nullptr;
    bool (*usesMultiChannelTuning)(signed char) = nullptr;
    const double* frequencies = nullptr;
    const double* channelFrequencies[16] = {};
    // Client objects holding a pointer to this struct; it is deleted when the count returns to 0.
    int clients = 0;

    // The channel has a table of its own, which the master asks clients to use.
    bool channelTable(int channel) const {
        return usesMultiChannelTuning && usesMultiChannelTuning(static_cast<signed char>(channel));
    }
};

namespace {

constexpr const char* kTestLibraryVariable = "TALVO_MTS_LIBRARY";
constexpr const char* kLinuxPlace = "/usr/local/lib/libMTS.so";
constexpr const char* kWindowsFolder = "\\MTS-ESP\\LIBMTS.dll";
constexpr std::size_t kPathCapacity = 1024;

std::mutex libraryLock;
MtsEspLibrary* loadedLibrary = nullptr; // guarded by libraryLock, with its client count

template <class Function> void find(const SharedLibrary& file, const char* name, Function& f) {
    f = reinterpret_cast<Function>(file.symbol(name));
}

// Where the library installs, or the test's file.
bool libraryPath(char* path, std::size_t capacity) {
    if (environmentText(kTestLibraryVariable, path, capacity))
        return true;
    char common[kPathCapacity];
    // snprintf returns the length the whole path needs, so a result equal to the capacity already
    // means it was cut. With 1024 bytes, 1023 characters fit and 1024 are refused, rather than
    // opening a shortened path.
    if (commonFilesFolder(common, sizeof common))
        return std::snprintf(path, capacity, "%s%s", common, kWindowsFolder) <
               static_cast<int>(capacity);
    return std::snprintf(path, capacity, "%s", kLinuxPlace) < static_cast<int>(capacity);
}

// The library with its functions, or null when it is missing or lacks the two a client cannot
// do without (whether a master is there, and its table).
MtsEspLibrary* loadLibrary() {
    char path[kPathCapacity];
    SharedLibrary opened;
    if (!libraryPath(path, sizeof path) || !opened.open(path))
        return nullptr;
    auto* library = new (std::nothrow) MtsEspLibrary;
    if (!library)
        return nullptr;
    library->file = std::move(opened);
    const SharedLibrary& file = library->file;
    find(file, "MTS_RegisterClient", library->registerClient);
    find(file, "MTS_DeregisterClient", library->deregisterClient);
    find(file, "MTS_HasMaster", library->hasMaster);
    find(file, "MTS_ShouldFilterNote", library->shouldFilterNote);
    find(file, "MTS_ShouldFilterNoteMultiChannel", library->shouldFilterNoteMultiChannel);
    find(file, "MTS_GetTuningTable", library->tuningTable);
    find(file, "MTS_GetMultiChannelTuningTable", library->multiChannelTuningTable);
    find(file, "MTS_UseMultiChannelTuning", library->usesMultiChannelTuning);
    // Only the table addresses are taken once. The frequencies behind them may change while a
    // master is active, so notePitch reads them anew.
    if (library->tuningTable)
        library->frequencies = library->tuningTable();
    if (library->multiChannelTuningTable)
        for (int channel = 0; channel < 16; ++channel)
            library->channelFrequencies[channel] =
                library->multiChannelTuningTable(static_cast<signed char>(channel));
    // A missing MTS_GetTuningTable leaves frequencies null too, so this one test covers both the
    // absent function and a null table.
    if (!library->hasMaster || !library->frequencies) {
        delete library;
        return nullptr;
    }
    return library;
}

} // namespace

MtsEspClient::MtsEspClient() {
    // Must agree with answeredHz_, which starts at 0. Without it, a first table entry of 0 Hz
    // would match the cache and return 0 cents; key 60 now returns 6000.
    for (int key = 0; key < kKeys; ++key)
        answeredPitch_[key] = static_cast<float>(key) * 100.0f; // what 0 Hz gives
    const std::lock_guard<std::mutex> lock(libraryLock);
    // A failed load is not remembered, so the next client made tries again.
    if (!loadedLibrary)
        loadedLibrary = loadLibrary();
    if (!loadedLibrary)
        return;
    ++loadedLibrary->clients;
    if (loadedLibrary->registerClient)
        loadedLibrary->registerClient();
    library_ = loadedLibrary;
}

MtsEspClient::~MtsEspClient() {
    if (!library_)
        return;
    const std::lock_guard<std::mutex> lock(libraryLock);
    if (loadedLibrary->deregisterClient)
        loadedLibrary->deregisterClient();
    // Deregistering comes first, because it calls into the library that the last client lets go
    // here.
    if (--loadedLibrary->clients == 0) {
        delete loadedLibrary;
        loadedLibrary = nullptr;
    }
}

bool MtsEspClient::hasMaster() const {
    return library_ && library_->hasMaster();
}

bool MtsEspClient::filtersNote(int key, int channel) {
    const auto note = static_cast<char>(key & 127);
    const auto midiChannel = static_cast<signed char>(channel & 15);
    // A channel with its own table is judged by the multi-channel filter alone; if that function
    // is absent, nothing is filtered and the general filter is not asked.
    if (library_->channelTable(channel))
        return library_->shouldFilterNoteMultiChannel &&
               library_->shouldFilterNoteMultiChannel(note, midiChannel);
    return library_->shouldFilterNote && library_->shouldFilterNote(note, midiChannel);
}

float MtsEspClient::notePitch(int key, int channel) {
    key &= 127;
    channel &= 15;
    const double* table = library_->frequencies;
    if (library_->channelFrequencies[channel] && library_->channelTable(channel))
        table = library_->channelFrequencies[channel];
    const double hz = table[key];
    // The cache is per key, not per channel. If two channels give one key different frequencies,
    // the comparison fails and the pitch is worked out again, so the answer stays right. NaN
    // equals nothing and always takes the longer way.
    if (hz == answeredHz_[key])
        return answeredPitch_[key];
    float pitch = static_cast<float>(key) * 100.0f;
    if (std::isfinite(hz) && hz > 0.0)
        pitch = TuningTable::limitedPitch(TuningTable::pitchOfFrequency(hz));
    answeredHz_[key] = hz;
    answeredPitch_[key] = pitch;
    return pitch;
}

} // namespace talvo
