// What the plug-in says about itself, through the ABI of the built file.
#include "params/param_id.h"
#include "tests/support/plugin_fixture.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using test_support::makePlugin;

// Checks fixed answers: the effect record's fields, then replies to dispatcher opcodes, each
// compared with a literal. Apart from the last test, each one makes its own instance with
// makePlugin and stops at once if there is none, so no test depends on what another left behind.
// Output buffers are often filled with a pattern first, which shows what the plug-in wrote and
// what it left alone. The last test does without the fixture: it loads the built file, looks up
// both entry names and drives the returned record directly with a tiny host callback.
TEST(Identity, RecordFields) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    const vst2::AEffect& effect = *plugin->effect();
    EXPECT_EQ(effect.magic, vst2::kEffectMagic);
    EXPECT_EQ(effect.numPrograms, 64);
    EXPECT_EQ(effect.numParams, 61);
    EXPECT_EQ(effect.numInputs, 0);
    EXPECT_EQ(effect.numOutputs, 2);
    EXPECT_EQ(effect.flags,
              vst2::effFlagsHasEditor | vst2::effFlagsCanReplacing | vst2::effFlagsIsSynth);
    EXPECT_EQ(effect.initialDelay, 0);
    EXPECT_EQ(effect.realQualities, 0);
    EXPECT_EQ(effect.offQualities, 0);
    EXPECT_EQ(effect.ioRatio, 1.0f);
    EXPECT_EQ(effect.uniqueID, 0x546c7631); // 'T' 'l' 'v' '1'
    EXPECT_EQ(effect.version, 1);
    EXPECT_NE(effect.dispatcher, nullptr);
    EXPECT_NE(effect.process, nullptr);
    EXPECT_NE(effect.processReplacing, nullptr);
    EXPECT_NE(effect.setParameter, nullptr);
    EXPECT_NE(effect.getParameter, nullptr);
}

struct TextAnswer {
    vst2::VstInt32 opcode;
    const char* text;
};

TEST(Identity, Texts) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    const TextAnswer cases[] = {
        {vst2::effGetEffectName, "Talvo"},
        {vst2::effGetProductString, "Talvo"},
        {vst2::effGetVendorString, "Quillfen"},
    };
    for (const TextAnswer& c : cases) {
        char text[256];
        // The filler makes a missing terminator visible: "Talvo" without its zero byte would read
        // as "Talvox..." and differ at the sixth character, while a zeroed buffer would hide it.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(plugin->dispatch(c.opcode, 0, 0, text), 1) << c.opcode;
        EXPECT_STREQ(text, c.text) << c.opcode;
    }
}

struct NumberAnswer {
    vst2::VstInt32 opcode;
    vst2::VstInt32 index;
    vst2::VstIntPtr answer;
};

TEST(Identity, NumberAnswers) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    // Rows pass only an opcode and an index; opcodes that take a pointer are tested separately.
    // The placeholder parameter counts as automatable although its value never moves.
    const NumberAnswer cases[] = {
        {vst2::effGetVendorVersion, 0, 1},
        {vst2::effGetVstVersion, 0, 2100},
        {vst2::effGetPlugCategory, 0, vst2::kPlugCategSynth},
        {vst2::effKeysRequired, 0, 1},
        {vst2::effGetNumProgramCategories, 0, 1},
        {vst2::effGetVu, 0, 0},
        {vst2::effGetTailSize, 0, 0},
        {vst2::effSetBypass, 0, 0},
        {vst2::effGetProgram, 0, 0},
        {vst2::effCanBeAutomated, 0, 1},
        {vst2::effCanBeAutomated, talvo::kVersionPlaceholder, 1},
        {vst2::effIdentify, 0, 0},
        {vst2::effGetCurrentMidiProgram, 0, 0},
        {vst2::effStartProcess, 0, 0},
    };
    for (const NumberAnswer& c : cases)
        EXPECT_EQ(plugin->dispatch(c.opcode, c.index), c.answer)
            << "opcode " << c.opcode << " index " << c.index;

    char errorText[256] = {};
    EXPECT_EQ(plugin->dispatch(vst2::effGetErrorText, 0, 0, errorText), 0);
}

TEST(Identity, ProgramsAreNotChunks) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    // Index 0 asks for the whole bank and index 1 for the current program. Both must be refused,
    // in step with the missing effFlagsProgramChunks flag, which tells a host to save parameters
    // one by one.
    void* chunk = nullptr;
    EXPECT_EQ(plugin->dispatch(vst2::effGetChunk, 0, 0, &chunk), 0);
    EXPECT_EQ(plugin->dispatch(vst2::effGetChunk, 1, 0, &chunk), 0);
    char data[64] = {};
    EXPECT_EQ(plugin->dispatch(vst2::effSetChunk, 0, sizeof data, data), 0);
    EXPECT_EQ(plugin->effect()->flags & vst2::effFlagsProgramChunks, 0);
}

TEST(Identity, CanDo) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    struct Case {
        const char* text;
        vst2::VstIntPtr answer;
    };
    // In VST 2, 1 means yes and -1 means no. The near misses (other case, trailing blank,
    // shortened or empty text) demand a match on the full, exact string.
    const Case cases[] = {
        {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1},
        {"receiveVstTimeInfo", -1},
        {"sendVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"ReceiveVstEvents", -1},
        {"receiveVstEvents ", -1},
        {"receiveVst", -1},
        {"", -1},
        {"bypass", -1},
        {"offline", -1},
        {"midiProgramNames", -1},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(plugin->dispatch(vst2::effCanDo, 0, 0, text.data()), c.answer) << c.text;
    }
}

TEST(Identity, OutputProperties) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    const char* labels[] = {"Talvo R", "Talvo L"};
    for (int index = 0; index < 2; ++index) {
        vst2::VstPinProperties pin{};
        EXPECT_EQ(plugin->dispatch(vst2::effGetOutputProperties, index, 0, &pin), 1);
        EXPECT_STREQ(pin.label, labels[index]);
        EXPECT_EQ(pin.flags, vst2::kVstPinIsActive | vst2::kVstPinIsStereo);
    }
    for (int index : {-1, 2, 3, 1000}) {
        vst2::VstPinProperties pin;
        // A refused index must leave the caller's struct untouched, so every byte is preset to
        // 0x5a and compared afterwards, padding included.
        std::memset(&pin, 0x5a, sizeof pin);
        EXPECT_EQ(plugin->dispatch(vst2::effGetOutputProperties, index, 0, &pin), 0) << index;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&pin);
        for (std::size_t i = 0; i < sizeof pin; ++i)
            ASSERT_EQ(bytes[i], 0x5a) << "index " << index << " wrote byte " << i;
    }
    vst2::VstPinProperties pin{};
    EXPECT_EQ(plugin->dispatch(vst2::effGetInputProperties, 0, 0, &pin), 0);
}

TEST(Identity, EditorRectangle) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    // The plug-in hands back a pointer to a rectangle of its own, so the test passes the pointer's
    // address and frees nothing. The expected editor is 640 wide and 580 high.
    vst2::ERect* rect = nullptr;
    EXPECT_EQ(plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 580);
    EXPECT_EQ(rect->right, 640);
}

// Answers the version query and nothing else. The version must not be 0, because creation then
// fails; other queries get 0 and their text buffers stay unwritten.
vst2::VstIntPtr VST_CALLBACK minimalHost(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32,
                                         vst2::VstIntPtr, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

TEST(Identity, BothEntryNamesMakeThePlugin) {
#if defined(_WIN32)
    HMODULE handle = LoadLibraryA(TALVO_PLUGIN_PATH);
    ASSERT_NE(handle, nullptr) << GetLastError();
    auto lookUp = [&](const char* name) {
        return reinterpret_cast<void (*)()>(GetProcAddress(handle, name));
    };
#else
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL keeps
    // the exported "main" out of the lookup scope of other libraries.
    void* handle = dlopen(TALVO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto lookUp = [&](const char* name) { return dlsym(handle, name); };
#endif
    for (const char* name : {"VSTPluginMain", "main"}) {
        auto entry = reinterpret_cast<host::Library::Entry>(lookUp(name));
        ASSERT_NE(entry, nullptr) << name;
        vst2::AEffect* effect = entry(&minimalHost);
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_EQ(effect->magic, vst2::kEffectMagic) << name;
        EXPECT_EQ(effect->uniqueID, 0x546c7631) << name;
        // Closing must come before the library is unloaded, since the dispatcher's code lives in
        // it. The record is not touched after this call.
        effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
    }
#if defined(_WIN32)
    FreeLibrary(handle);
#else
    dlclose(handle);
#endif
}

} // namespace
