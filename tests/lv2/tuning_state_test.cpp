// The tuning of talvo.lv2 as hosts see it: scale and keyboard map files named through patch:Set
// and read by the host's worker, their texts in the state lilv saves and restores, and what is
// refused (a state value, a file) changing nothing. Every tuned render is compared, sample for
// sample, with talvo.so given the same tuning through 'TlTu'.
#include "tests/lv2/phrase.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/tuning_files.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

using namespace lv2test;

constexpr vst2::VstInt32 kTuningSelector = 0x546C5475; // 'TlTu'
constexpr const char kScaleFile[] = "urn:quillfen:talvo:scaleFile";
constexpr const char kKeymapFile[] = "urn:quillfen:talvo:keymapFile";
constexpr const char kScaleKey[] = "urn:quillfen:talvo:scale";
constexpr const char kKeymapKey[] = "urn:quillfen:talvo:keymap";

// A value of the state as the plug-in stores it or a host hands it back.
struct Stored {
    std::string type; // URI
    std::string bytes;
};
using StoredValues = std::map<std::string, Stored>; // by key URI

bool operator==(const Stored& a, const Stored& b) {
    return a.type == b.type && a.bytes == b.bytes;
}

// A folder of the test's own for the files it names, removed with everything in it.
class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/talvo-lv2-tuning-XXXXXX";
        if (mkdtemp(pattern))
            path_ = pattern;
    }
    ~Folder() {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        if (FILE* f = std::fopen(file(name).c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }

private:
    std::string path_;
};

// Where two renders part, or -1 when they are the same sample for sample.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size())
        return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return long(i);
    return -1;
}

// What the notify output told: property URI and path, message by message.
using Told = std::vector<std::pair<std::string, std::string>>;

Told told(const std::vector<lv2host::Notification>& notifications) {
    Told out;
    for (const auto& n : notifications)
        out.emplace_back(n.property, n.path);
    return out;
}

class Lv2Tuning : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        bundle = lv2host::Bundle::load(TALVO_LV2_BUNDLE, "urn:quillfen:talvo", error);
        ASSERT_TRUE(bundle) << error;
        ASSERT_FALSE(files.path().empty());
        files.write("just.scl", tuning_files::kJust);
        files.write("just.kbm", tuning_files::kJustMap);
    }

    std::unique_ptr<lv2host::Instance>
    makeInstance(lv2host::Worker worker = lv2host::Worker::afterRun) {
        std::string error;
        auto instance = lv2host::Instance::create(*bundle, kRate, kBlock, error, worker);
        EXPECT_TRUE(instance) << error;
        if (instance)
            instance->activate();
        return instance;
    }

    // A property set to a path: the run takes the message, the worker reads the file after it,
    // the next run tells the value that stands (a path refused at once is told by the first).
    // Runs of no frames, so the sound is untouched.
    static Told setPath(lv2host::Instance& instance, const std::string& property,
                        const std::string& path) {
        EXPECT_TRUE(instance.setPath(property, path));
        Told all;
        for (int run = 0; run < 2; ++run) {
            instance.run(0, nullptr, nullptr);
            const Told now = told(instance.notifications());
            all.insert(all.end(), now.begin(), now.end());
        }
        return all;
    }

    static Told getAll(lv2host::Instance& instance) {
        EXPECT_TRUE(instance.getProperty(""));
        instance.run(0, nullptr, nullptr);
        return told(instance.notifications());
    }

    // The plug-in's own values, through its state interface.
    StoredValues saved(lv2host::Instance& instance) {
        struct Sink {
            StoredValues* values;
            lv2host::UridMap* urids;
        };
        StoredValues values;
        Sink sink{&values, &bundle->urids()};
        auto store = [](LV2_State_Handle handle, std::uint32_t key, const void* value,
                        std::size_t size, std::uint32_t type, std::uint32_t) {
            auto* s = static_cast<Sink*>(handle);
            (*s->values)[s->urids->unmap(key)] = {
                s->urids->unmap(type), std::string(static_cast<const char*>(value), size)};
            return LV2_STATE_SUCCESS;
        };
        const LV2_State_Interface* state = instance.stateInterface();
        EXPECT_EQ(state->save(lilv_instance_get_handle(instance.lilv()), store, &sink,
                              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr),
                  LV2_STATE_SUCCESS);
        return values;
    }

    // Restores exactly these values, as a host that kept them would hand them back.
    LV2_State_Status restore(lv2host::Instance& instance, const StoredValues& values) {
        struct Source {
            const StoredValues* values;
            lv2host::UridMap* urids;
            LV2_URID type = 0;
        };
        Source source{&values, &bundle->urids()};
        auto retrieve = [](LV2_State_Handle handle, std::uint32_t key, std::size_t* size,
                           std::uint32_t* type, std::uint32_t* flags) -> const void* {
            auto* s = static_cast<Source*>(handle);
            const char* uri = s->urids->unmap(key);
            auto it = uri ? s->values->find(uri) : s->values->end();
            if (it == s->values->end())
                return nullptr;
            *size = it->second.bytes.size();
            *type = s->urids->map(it->second.type.c_str());
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return it->second.bytes.data();
        };
        return instance.stateInterface()->restore(lilv_instance_get_handle(instance.lilv()),
                                                  retrieve, &source, 0, nullptr);
    }

    std::vector<float> render(lv2host::Instance& instance) {
        return renderThroughLv2(instance, bundle->presets(), phrase());
    }

    // talvo.so playing the phrase in this tuning (none for an empty payload).
    static std::vector<float> reference(const std::string& payload) {
        auto vst = test_support::makePlugin();
        if (!payload.empty()) {
            EXPECT_EQ(vst->dispatch(vst2::effVendorSpecific, kTuningSelector,
                                    vst2::VstIntPtr(payload.size()),
                                    const_cast<char*>(payload.data())),
                      1);
        }
        return renderThroughVst(*vst, phrase());
    }

    static std::string string(const std::string& text) { return text + std::string(1, '\0'); }

    std::unique_ptr<lv2host::Bundle> bundle;
    Folder files;
};

// The round trip: files loaded into one instance, its state saved as a host saves it (the texts
// readable in it), restored into a second; both play as talvo.so in the same tuning, and the
// second saves the same state again.
TEST_F(Lv2Tuning, FilesLoadedIntoOneInstancePlayInAnotherThroughTheSavedState) {
    auto first = makeInstance();
    const std::string scale = files.file("just.scl"), keymap = files.file("just.kbm");
    EXPECT_EQ(setPath(*first, kScaleFile, scale), (Told{{kScaleFile, scale}}));
    EXPECT_EQ(setPath(*first, kKeymapFile, keymap), (Told{{kKeymapFile, keymap}}));
    EXPECT_EQ(getAll(*first), (Told{{kScaleFile, scale}, {kKeymapFile, keymap}}));
    EXPECT_TRUE(first->log().empty());
    const std::string text = first->saveState();
    EXPECT_NE(text.find("Five-limit just intonation"), std::string::npos) << text;
    EXPECT_NE(text.find("261.0"), std::string::npos) << text;
    EXPECT_EQ(text.find("just.scl\""), std::string::npos) << "a path in the state: " << text;

    auto second = makeInstance(lv2host::Worker::none);
    ASSERT_TRUE(second->restoreState(text));
    EXPECT_EQ(second->saveState(), text);
    // The tuning no longer comes from a file.
    EXPECT_EQ(getAll(*second), (Told{{kScaleFile, ""}, {kKeymapFile, ""}}));

    const std::vector<float> expected = reference(tuning_files::justPayload());
    EXPECT_EQ(firstDifference(render(*first), expected), -1);
    EXPECT_EQ(firstDifference(render(*second), expected), -1);
    EXPECT_NE(firstDifference(reference(""), expected), -1);
}

// An untuned instance stores no tuning; its state restored over a tuned one returns it to equal
// temperament, and saves as it was.
TEST_F(Lv2Tuning, AStateWithoutATuningIsEqualTemperament) {
    auto plain = makeInstance();
    EXPECT_TRUE(saved(*plain).empty());
    const std::string untuned = plain->saveState();
    EXPECT_EQ(untuned.find("urn:quillfen:talvo:"), std::string::npos) << untuned;

    auto retuned = makeInstance();
    ASSERT_EQ(restore(*retuned, {{kScaleKey, {LV2_ATOM__String, string(tuning_files::kJust)}}}),
              LV2_STATE_SUCCESS);
    EXPECT_EQ(saved(*retuned).size(), 1u);
    ASSERT_TRUE(retuned->restoreState(untuned));
    EXPECT_EQ(retuned->saveState(), untuned);
    EXPECT_EQ(firstDifference(render(*retuned), reference("")), -1);
}

// A factory preset chosen from the host's menu (restored through the state, as hosts do) plays
// its sound in the tuning that plays, as a program change does in the other formats.
TEST_F(Lv2Tuning, AFactoryPresetKeepsTheTuningPlaying) {
    auto instance = makeInstance();
    setPath(*instance, kScaleFile, files.file("just.scl"));
    setPath(*instance, kKeymapFile, files.file("just.kbm"));
    const StoredValues tuned = saved(*instance);
    ASSERT_EQ(tuned.size(), 2u);
    const lv2host::Preset preset = bundle->presets().at(41);
    ASSERT_TRUE(instance->restorePreset(preset.uri));
    EXPECT_TRUE(saved(*instance) == tuned);
    EXPECT_EQ(instance->control(talvo::kOsc1Transpose), preset.values.at("osc_1_transpose"));
}

// A text that is not UTF-8 (a Latin-1 description) is kept as bytes, and comes back whole
// through lilv's Turtle.
TEST_F(Lv2Tuning, ATextThatIsNotUtf8IsKeptAsBytes) {
    const std::string latin1 = "! tr\xe8s.scl\nTr\xe8s juste\n1\n3/2\n";
    auto first = makeInstance();
    ASSERT_EQ(restore(*first, {{kScaleKey, {LV2_ATOM__Chunk, latin1}}}), LV2_STATE_SUCCESS);
    const StoredValues values = saved(*first);
    ASSERT_EQ(values.count(kScaleKey), 1u);
    EXPECT_EQ(values.at(kScaleKey).type, LV2_ATOM__Chunk);
    EXPECT_EQ(values.at(kScaleKey).bytes, latin1);
    auto second = makeInstance();
    ASSERT_TRUE(second->restoreState(first->saveState()));
    EXPECT_EQ(saved(*second).at(kScaleKey).bytes, latin1);
    EXPECT_EQ(firstDifference(render(*second), reference(latin1)), -1);
}

// State values that are not a tuning of ours are refused whole, and the tuning playing stays.
TEST_F(Lv2Tuning, ABadTuningInTheStateIsRefusedAndChangesNothing) {
    auto instance = makeInstance();
    const StoredValues good = {
        {kScaleKey, {LV2_ATOM__String, string(tuning_files::kJust)}},
        {kKeymapKey, {LV2_ATOM__String, string(tuning_files::kJustMap)}},
    };
    ASSERT_EQ(restore(*instance, good), LV2_STATE_SUCCESS);
    const StoredValues before = saved(*instance);
    ASSERT_EQ(before.size(), 2u);
    const std::string tooLong =
        tuning_files::kTwelveTone + std::string((1 << 20) - tuning_files::kTwelveTone.size(), '\n');
    const std::string twelve = string(tuning_files::kTwelveTone);
    const struct {
        const char* what;
        StoredValues values;
    } cases[] = {
        {"a scale of another type", {{kScaleKey, {LV2_ATOM__Int, std::string(4, '\x0c')}}}},
        {"a string without its end", {{kScaleKey, {LV2_ATOM__String, tuning_files::kTwelveTone}}}},
        {"a zero inside the text",
         {{kScaleKey, {LV2_ATOM__Chunk, tuning_files::kTwelveTone + std::string(1, '\0') + "x"}}}},
        {"an empty string", {{kScaleKey, {LV2_ATOM__String, std::string(1, '\0')}}}},
        {"a keyboard map without its scale",
         {{kKeymapKey, {LV2_ATOM__String, string(tuning_files::kJustMap)}}}},
        {"a scale without notes", {{kScaleKey, {LV2_ATOM__String, string("! none\nempty\n0\n")}}}},
        {"a ratio with a zero", {{kScaleKey, {LV2_ATOM__String, string("zero\n1\n0/1\n")}}}},
        {"a map past its size",
         {{kScaleKey, {LV2_ATOM__String, twelve}},
          {kKeymapKey, {LV2_ATOM__String, string("0\n0\n127\n60\n69\n440.0\n0\n0\n")}}}},
        {"a map that leaves its reference unmapped",
         {{kScaleKey, {LV2_ATOM__String, twelve}},
          {kKeymapKey, {LV2_ATOM__String, string("1\n0\n127\n69\n69\n440.0\n12\nx\n")}}}},
        {"garbage", {{kScaleKey, {LV2_ATOM__Chunk, std::string(300, '\xff')}}}},
        {"a payload past the limit", {{kScaleKey, {LV2_ATOM__Chunk, tooLong + "\n"}}}},
    };
    for (const auto& c : cases) {
        EXPECT_NE(restore(*instance, c.values), LV2_STATE_SUCCESS) << c.what;
        EXPECT_TRUE(saved(*instance) == before) << c.what;
    }
    // The longest payload the limit allows is taken.
    EXPECT_EQ(restore(*instance, {{kScaleKey, {LV2_ATOM__Chunk, tooLong}}}), LV2_STATE_SUCCESS);
}

// A keyboard map loaded alone plays on twelve-tone equal temperament; an empty path puts a text
// away, back to no tuning at all.
TEST_F(Lv2Tuning, AKeyboardMapAlonePlaysOnTheTwelveToneScaleAndAnEmptyPathRemovesIt) {
    auto instance = makeInstance();
    const std::string keymap = files.file("just.kbm");
    EXPECT_EQ(setPath(*instance, kKeymapFile, keymap), (Told{{kKeymapFile, keymap}}));
    EXPECT_EQ(saved(*instance).size(), 2u) << "the map is saved with the scale it plays on";
    auto second = makeInstance();
    ASSERT_TRUE(second->restoreState(instance->saveState()));
    EXPECT_EQ(
        firstDifference(render(*second), reference(tuning_files::kTwelveTone +
                                                   std::string(1, '\0') + tuning_files::kJustMap)),
        -1);
    EXPECT_EQ(setPath(*second, kKeymapFile, ""), (Told{{kKeymapFile, ""}}));
    EXPECT_TRUE(saved(*second).empty());
}

// A file refused, alone or with the other text playing, is named in the host's log and changes
// nothing; the host is told the path that stands. Without the worker no file is read at all.
TEST_F(Lv2Tuning, ABadFileIsRefusedAndChangesNothing) {
    files.write("zero.scl", "zero\n1\n0/1\n");
    files.write("past.kbm", "0\n0\n127\n60\n69\n440.0\n0\n0\n");
    files.write("unmapped.kbm", "12\n0\n127\n62\n62\n440.0\n12\nx\n1\n2\n");
    auto instance = makeInstance();
    const std::string scale = files.file("just.scl"), keymap = files.file("just.kbm");
    setPath(*instance, kScaleFile, scale);
    setPath(*instance, kKeymapFile, keymap);
    const StoredValues before = saved(*instance);
    ASSERT_EQ(before.size(), 2u);
    const struct {
        const char* property;
        std::string path;
        const char* stands; // the path the host is told
    } cases[] = {
        {kScaleFile, files.file("missing.scl"), scale.c_str()},
        {kScaleFile, files.path(), scale.c_str()}, // a folder
        {kScaleFile, files.file("zero.scl"), scale.c_str()},
        {kKeymapFile, files.file("past.kbm"), keymap.c_str()},
        // A map the reader takes, whose reference key it leaves unmapped: no table to build.
        {kKeymapFile, files.file("unmapped.kbm"), keymap.c_str()},
    };
    for (const auto& c : cases) {
        const std::size_t logged = instance->log().size();
        EXPECT_EQ(setPath(*instance, c.property, c.path), (Told{{c.property, c.stands}})) << c.path;
        ASSERT_EQ(instance->log().size(), logged + 1) << c.path;
        EXPECT_NE(instance->log().back().find(c.path), std::string::npos) << instance->log().back();
        EXPECT_TRUE(saved(*instance) == before) << c.path;
    }
    // A path longer than any the plug-in takes, and a property it does not have.
    EXPECT_EQ(setPath(*instance, kScaleFile, "/" + std::string(5000, 'a')),
              (Told{{kScaleFile, scale}}));
    EXPECT_TRUE(setPath(*instance, "urn:quillfen:talvo:other", scale).empty());

    auto unassisted = makeInstance(lv2host::Worker::none);
    EXPECT_EQ(setPath(*unassisted, kScaleFile, scale), (Told{{kScaleFile, ""}}));
    EXPECT_TRUE(saved(*unassisted).empty());
}

// A host's worker thread reads the files while the audio thread plays, asks for the property and
// names the next file, and a third thread saves: each state saved holds one of the scales whole,
// and the last file named is the one that stays.
TEST_F(Lv2Tuning, FilesLoadOnTheHostsWorkerThreadWhileItPlaysAndIsSaved) {
    files.write("nineteen.scl", tuning_files::equalScale(19));
    const std::string paths[] = {files.file("just.scl"), files.file("nineteen.scl")};
    const std::string texts[] = {tuning_files::kJust, tuning_files::equalScale(19)};
    auto instance = makeInstance(lv2host::Worker::thread);
    std::atomic<bool> playing{true};
    std::atomic<int> saves{0};
    std::thread saver([&] {
        while (playing.load()) {
            const StoredValues values = saved(*instance);
            if (!values.empty()) {
                EXPECT_TRUE(values.at(kScaleKey).bytes == string(texts[0]) ||
                            values.at(kScaleKey).bytes == string(texts[1]));
            }
            ++saves;
        }
    });
    std::vector<float> left(256), right(256);
    constexpr int kBlocks = 400;
    for (int block = 0; block < kBlocks; ++block) {
        if (block % 8 == 0)
            instance->setPath(kScaleFile, paths[block / 8 % 2]);
        if (block % 5 == 0)
            instance->midi().addMidi(0, 0x90, std::uint8_t(48 + block % 24), 100);
        instance->getProperty(kScaleFile);
        instance->run(256, left.data(), right.data());
    }
    // On a loaded machine the saver may not have had a turn yet: it must save while this plays.
    const auto saveDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (saves.load() == 0 && std::chrono::steady_clock::now() < saveDeadline)
        instance->run(256, left.data(), right.data());
    playing = false;
    saver.join();
    EXPECT_GT(saves.load(), 0);
    const std::string& last = paths[(kBlocks - 1) / 8 % 2];
    // Runs until the worker has worked every job and its answers are given.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!instance->workerIdle() && std::chrono::steady_clock::now() < deadline) {
        instance->run(0, nullptr, nullptr);
        std::this_thread::yield();
    }
    ASSERT_TRUE(instance->workerIdle());
    instance->getProperty(kScaleFile);
    instance->run(0, nullptr, nullptr);
    EXPECT_EQ(told(instance->notifications()), (Told{{kScaleFile, last}}));
    EXPECT_EQ(saved(*instance).at(kScaleKey).bytes, string(texts[(kBlocks - 1) / 8 % 2]));
}

} // namespace
