// The MTS-ESP client through the built plug-in, against the fake master library of
// tests/support (found through TALVO_MTS_LIBRARY, as the client looks for it in tests): without a
// master nothing changes; with one every note plays at the master's frequency for its key and
// MIDI channel, a held note follows a retune, a filtered note plays nothing, and a scale the user
// loaded rules over the master.
#include "platform/module/shared_library.h"
#include "tests/support/fake_mts_master.h"
#include "tests/support/tuning_files.h"
#include "tuning/tuning_payload.h"
#include "voice_fixture.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace voice {
namespace {

using namespace tuning_files;

void setLibraryVariable(const char* path) {
#ifdef _WIN32
    _putenv_s("TALVO_MTS_LIBRARY", path);
#else
    setenv("TALVO_MTS_LIBRARY", path, 1);
#endif
}

// No library but the fake's is ever found, not even one installed on the machine.
const bool noInstalledLibrary = (setLibraryVariable("no-such-directory/libMTS.so"), true);

// The fake master, opened by the test as the plug-in opens it: the same state. Reset for each
// test; instances made while it is in scope find it.
class Master {
public:
    Master() {
        setLibraryVariable(TALVO_FAKE_MTS_PATH);
        if (!file_.open(TALVO_FAKE_MTS_PATH)) {
            ADD_FAILURE() << "cannot open " << TALVO_FAKE_MTS_PATH;
            return;
        }
        look(reset, "FakeMts_Reset");
        look(setMaster, "FakeMts_SetMaster");
        look(setFrequency, "FakeMts_SetFrequency");
        look(useChannelTable, "FakeMts_UseChannelTable");
        look(filter, "FakeMts_Filter");
        look(clients, "FakeMts_Clients");
        if (reset)
            reset();
    }
    ~Master() { setLibraryVariable("no-such-directory/libMTS.so"); }
    bool ready() const { return noInstalledLibrary && clients != nullptr; }

    fake_mts::Reset reset = nullptr;
    fake_mts::SetMaster setMaster = nullptr;
    fake_mts::SetFrequency setFrequency = nullptr;
    fake_mts::UseChannelTable useChannelTable = nullptr;
    fake_mts::Filter filter = nullptr;
    fake_mts::Clients clients = nullptr;

private:
    template <class Function> void look(Function& f, const char* name) {
        f = reinterpret_cast<Function>(file_.symbol(name));
        if (!f)
            ADD_FAILURE() << name << " not exported";
    }
    talvo::SharedLibrary file_;
};

bool tune(Voice& voice, const std::string& payload) {
    return voice.plugin().dispatch(vst2::effVendorSpecific, talvo::kTuningSelector,
                                   static_cast<vst2::VstIntPtr>(payload.size()),
                                   const_cast<char*>(payload.data())) == 1;
}

Event onChannel(Event event, int channel) {
    event.status = static_cast<std::uint8_t>(event.status | channel);
    return event;
}

// Legato, a hand-back, a bend and a release: what a retuned table changes anywhere shows.
std::vector<float> phrase(const std::string& payload = "") {
    Patch patch = plainPatch();
    patch[kOsc1PitchBendRange] = semitones(2);
    Voice voice(patch);
    if (!voice.loaded() || (!payload.empty() && !tune(voice, payload)))
        return {};
    voice.block({noteOn(0, 45)});
    voice.blocks(10);
    voice.block({noteOn(100, 52), bend(300, 17, 90)});
    voice.blocks(10);
    voice.block({noteOn(5, 64), noteOff(6, 52)});
    voice.blocks(10);
    voice.block({noteOff(0, 64), onChannel(noteOn(400, 33), 9)});
    voice.blocks(10);
    voice.block({noteOff(0, 45), noteOff(1, 33)});
    voice.blocks(20);
    return voice.out();
}

// A steady note of `key` after the last, measured 1.5 s after its note-on, when the wave's offset
// has settled (it moves the zero crossings by a tenth of a cent at low keys a fifth of a second
// on).
double playKey(Voice& voice, int key, int channel = 0, int previous = -1) {
    std::vector<Event> events;
    if (previous >= 0)
        events.push_back(noteOff(0, previous));
    events.push_back(onChannel(noteOn(0, key), channel));
    const std::size_t start = voice.out().size();
    voice.block(events);
    constexpr std::size_t kSettle = 66150, kFrames = 32768;
    voice.renderTo(start + kSettle + kFrames);
    return steadyHz(voice.out(), start + kSettle, voice.out().size());
}

// A frequency measured against the one the note was given, taken in the engine's frame (A4 =
// 440 Hz where the untuned A4 plays): within 0.1 cent.
void expectPlays(double measured, double given, const std::string& what) {
    EXPECT_NEAR(cents(measured, engineHz(pitchOf(given))), 0.0, 0.1) << what;
}

TEST(MtsEsp, WithoutAMasterNothingChangesAndItsTablePlaysAsTheSameScaleLoaded) {
    const std::vector<float> absent = phrase();
    ASSERT_FALSE(absent.empty());
    // A file that loads but exports nothing of the library counts as none.
    setLibraryVariable(TALVO_PLUGIN_PATH);
    EXPECT_EQ(phrase(), absent);
    Master master;
    ASSERT_TRUE(master.ready());
    // The library loaded, no master connected.
    master.setMaster(false);
    EXPECT_EQ(phrase(), absent);
    // A master whose table is twelve-tone equal temperament.
    master.setMaster(true);
    for (int key = 0; key < 128; ++key)
        master.setFrequency(-1, key, 440.0 * std::pow(2.0, (key - 69) / 12.0));
    EXPECT_EQ(phrase(), absent);
    // The master's nineteen-tone table plays as the same scale loaded without a master, from
    // each note-on's first frame.
    master.reset();
    const std::vector<float> nineteen = phrase();
    EXPECT_NE(nineteen, absent);
    master.setMaster(false);
    EXPECT_EQ(phrase(equalScale(19)), nineteen);
}

TEST(MtsEsp, EveryNotePlaysAtTheMastersFrequencyForItsKeyAndChannel) {
    Master master;
    ASSERT_TRUE(master.ready());
    // Channel 4 has a table of its own: twelve-tone, a quarter tone up.
    master.useChannelTable(4, true);
    const auto quarterUp = [](int key) { return 440.0 * std::pow(2.0, (key - 68.5) / 12.0); };
    for (int key = 0; key < 128; ++key)
        master.setFrequency(4, key, quarterUp(key));
    Voice voice(plainPatch());
    ASSERT_TRUE(voice.loaded());
    int previous = -1;
    for (int key = 36; key <= 96; key += 4) {
        expectPlays(playKey(voice, key, 0, previous), fake_mts::nineteenToneHz(key),
                    "key " + std::to_string(key));
        previous = key;
    }
    for (int key : {40, 61, 83}) {
        expectPlays(playKey(voice, key, 4, previous), quarterUp(key),
                    "key " + std::to_string(key) + " on channel 4");
        previous = key;
    }
    // Channel 5 has none: the main table.
    expectPlays(playKey(voice, 61, 5, previous), fake_mts::nineteenToneHz(61), "channel 5");
}

TEST(MtsEsp, AHeldNoteFollowsARetuneFromTheNextBlock) {
    Master master;
    ASSERT_TRUE(master.ready());
    Voice voice(plainPatch());
    ASSERT_TRUE(voice.loaded());
    expectPlays(playKey(voice, 60), fake_mts::nineteenToneHz(60), "before");
    // Retuned while it is held: measured from the second block after the change (the first plays
    // the new pitch already).
    master.setFrequency(-1, 60, 300.0);
    voice.block();
    const std::size_t from = voice.out().size();
    voice.renderTo(from + 32768);
    expectPlays(steadyHz(voice.out(), from, voice.out().size()), 300.0, "retuned");
    // A key held under the sounding one, retuned meanwhile, gets the voice back at its new pitch.
    expectPlays(playKey(voice, 72), fake_mts::nineteenToneHz(72), "the key above");
    master.setFrequency(-1, 60, 350.0);
    const std::size_t back = voice.out().size();
    voice.block({noteOff(0, 72)});
    voice.renderTo(back + 8192 + 32768);
    expectPlays(steadyHz(voice.out(), back + 8192, voice.out().size()), 350.0, "handed back");
}

TEST(MtsEsp, ANoteTheMasterFiltersOutPlaysNothing) {
    Master master;
    ASSERT_TRUE(master.ready());
    master.filter(-1, 64, true);
    master.filter(2, 62, true); // on channel 2 only
    struct Case {
        int key, channel;
        bool sounds;
    };
    for (const Case& c : {Case{64, 0, false}, Case{64, 7, false}, Case{62, 2, false},
                          Case{62, 3, true}, Case{63, 2, true}}) {
        Voice voice(plainPatch());
        ASSERT_TRUE(voice.loaded());
        voice.block({onChannel(noteOn(0, c.key), c.channel)});
        voice.blocks(4);
        bool silent = true;
        for (float sample : voice.out())
            silent = silent && sample == 0.0f;
        EXPECT_EQ(silent, !c.sounds) << "key " << c.key << " on channel " << c.channel;
    }
}

// A scale loaded into this instance plays as loaded, master or not; back in equal temperament
// (no payload) the instance follows the master again.
TEST(MtsEsp, AScaleTheUserLoadedRulesOverTheMaster) {
    Master master;
    ASSERT_TRUE(master.ready());
    const std::string just = justPayload();
    const std::vector<float> overMaster = phrase(just);
    ASSERT_FALSE(overMaster.empty());
    master.setMaster(false);
    EXPECT_EQ(phrase(just), overMaster);
    master.setMaster(true);

    Voice voice(plainPatch());
    ASSERT_TRUE(voice.loaded());
    ASSERT_TRUE(tune(voice, just));
    expectPlays(playKey(voice, 64), justHz(64), "the scale");
    ASSERT_TRUE(tune(voice, ""));
    expectPlays(playKey(voice, 57, 0, 64), fake_mts::nineteenToneHz(57), "the master again");
}

TEST(MtsEsp, EveryInstanceIsAClientWhileItLives) {
    Master master;
    ASSERT_TRUE(master.ready());
    const int before = master.clients();
    {
        Voice first(plainPatch());
        Voice second(plainPatch());
        ASSERT_TRUE(first.loaded() && second.loaded());
        EXPECT_EQ(master.clients(), before + 2);
    }
    EXPECT_EQ(master.clients(), before);
}

#ifdef _WIN32
// Without the test's variable the client finds the library where it installs: LIBMTS.dll in the
// MTS-ESP folder of the Common Files of the process's word size, as Windows names it to this
// process (CommonProgramFiles: the x86 folder for a 32-bit one on 64-bit Windows).
TEST(MtsEsp, OnWindowsTheLibraryIsFoundInTheCommonFilesMtsEspFolder) {
    char common[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("CommonProgramFiles", common, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    const std::string folder = std::string(common) + "\\MTS-ESP";
    const std::string installed = folder + "\\LIBMTS.dll";
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        GTEST_SKIP() << "cannot create " << folder;
    if (!CopyFileA(TALVO_FAKE_MTS_PATH, installed.c_str(), TRUE))
        GTEST_SKIP() << "cannot install " << installed << " (or it is there already)";
    struct Uninstall {
        const std::string& file;
        const std::string& folder;
        ~Uninstall() {
            setLibraryVariable("no-such-directory/libMTS.so");
            DeleteFileA(file.c_str());
            RemoveDirectoryA(folder.c_str());
        }
    } uninstall{installed, folder};
    {
        talvo::SharedLibrary file;
        ASSERT_TRUE(file.open(installed.c_str()));
        const auto clients = reinterpret_cast<fake_mts::Clients>(file.symbol("FakeMts_Clients"));
        ASSERT_TRUE(clients);
        _putenv_s("TALVO_MTS_LIBRARY", "");
        {
            Voice voice(plainPatch());
            ASSERT_TRUE(voice.loaded());
            EXPECT_EQ(clients(), 1);
            expectPlays(playKey(voice, 64), fake_mts::nineteenToneHz(64), "installed");
        }
    }
}
#endif

} // namespace
} // namespace voice
