// Host calls with odd arguments: each gets a defined answer and touches nothing it should not.
#include "tests/support/plugin_fixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using test_support::makePlugin;
using test_support::OutputArrays;

// One dispatcher call to be made with a null pointer argument.
struct NullPointerCase {
    vst2::VstInt32 opcode;
    vst2::VstInt32 index;
    vst2::VstIntPtr value;
};

TEST(BadInput, NullPointersAnswerZero) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    // The value matters for effSetChunk, which here announces 100 bytes without any data: the
    // pointer has to be checked, not just the size.
    const NullPointerCase cases[] = {
        {vst2::effProcessEvents, 0, 0},
        {vst2::effSetProgramName, 0, 0},
        {vst2::effGetProgramName, 0, 0},
        {vst2::effGetParamLabel, 0, 0},
        {vst2::effGetParamDisplay, 0, 0},
        {vst2::effGetParamName, 0, 0},
        {vst2::effGetEffectName, 0, 0},
        {vst2::effGetVendorString, 0, 0},
        {vst2::effGetProductString, 0, 0},
        {vst2::effCanDo, 0, 0},
        {vst2::effGetProgramNameIndexed, 0, 0},
        {vst2::effGetOutputProperties, 0, 0},
        {vst2::effGetInputProperties, 0, 0},
        {vst2::effEditGetRect, 0, 0},
        {vst2::effGetChunk, 0, 0},
        {vst2::effSetChunk, 0, 100},
        {vst2::effVendorSpecific, 0, 0},
        {vst2::effGetErrorText, 0, 0},
        {vst2::effString2Parameter, 0, 0},
        {vst2::effGetParameterProperties, 0, 0},
        {vst2::effGetMidiProgramName, 0, 0},
        {vst2::effGetSpeakerArrangement, 0, 0},
    };
    for (const NullPointerCase& c : cases)
        EXPECT_EQ(plugin->dispatch(c.opcode, c.index, c.value, nullptr), 0) << c.opcode;
}

TEST(BadInput, UnknownOpcodesAnswerZero) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    // The other arguments are usable and not zero, so an answer of 0 comes from the opcode and not
    // from a missing buffer.
    char buffer[256] = {};
    for (vst2::VstInt32 opcode : {-1, 80, 100, 1000, std::numeric_limits<vst2::VstInt32>::max(),
                                  std::numeric_limits<vst2::VstInt32>::min()})
        EXPECT_EQ(plugin->dispatch(opcode, 3, 4, buffer, 1.0f), 0) << opcode;
}

// Counts of zero or below must be taken as an empty list. Read as unsigned, the lowest count would
// become 2147483648 events.
TEST(BadInput, EventListsWithoutEvents) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    vst2::VstEvents list{};
    for (vst2::VstInt32 count : {0, -1, std::numeric_limits<vst2::VstInt32>::min()}) {
        list.numEvents = count;
        // The slots are null, so following either of them would crash the test.
        list.events[0] = nullptr;
        list.events[1] = nullptr;
        // An empty list is still answered with 1, as handled.
        EXPECT_EQ(plugin->processEvents(&list), 1) << count;
    }
    // Filled with 1 beforehand, so the zeros checked below must have been written by the call.
    OutputArrays out(512, 1.0f);
    plugin->processReplacing(nullptr, out.get(), 512);
    EXPECT_TRUE(out.all(0.0f)); // still asleep: no note was taken
}

TEST(BadInput, ParameterIndicesOutsideTheCatalogue) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    // 60 is the last valid index, so 61 is the first one past the end; the extremes catch index
    // arithmetic that overflows.
    for (vst2::VstInt32 index :
         {-1, -1000, 61, 62, 1000, std::numeric_limits<vst2::VstInt32>::min(),
          std::numeric_limits<vst2::VstInt32>::max()}) {
        // The write must be dropped: reading the same index back gives 0, not the 0.5 just sent.
        plugin->setParameter(index, 0.5f);
        EXPECT_EQ(plugin->getParameter(index), 0.0f) << index;
        for (vst2::VstInt32 opcode :
             {vst2::effGetParamName, vst2::effGetParamLabel, vst2::effGetParamDisplay}) {
            char text[64];
            // Filled with a non-zero character, so the check for an empty text passes only if the
            // plug-in wrote the terminator itself.
            std::memset(text, 'x', sizeof text);
            plugin->dispatch(opcode, index, 0, text);
            EXPECT_EQ(text[0], 0) << "opcode " << opcode << " index " << index;
        }
        EXPECT_EQ(plugin->dispatch(vst2::effCanBeAutomated, index), 0) << index;
    }
}

TEST(BadInput, FrameCountsOfZeroOrBelowRenderNothing) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    // Both process calls must leave the arrays as they were. Clearing the output would show as 0
    // instead of 0.5, and a negative count used as a size would reach the guards.
    for (vst2::VstInt32 frames : {0, -1, -512, std::numeric_limits<vst2::VstInt32>::min()}) {
        OutputArrays out(16, 0.5f);
        plugin->processReplacing(nullptr, out.get(), frames);
        plugin->process(nullptr, out.get(), frames);
        EXPECT_TRUE(out.all(0.5f)) << frames;
        EXPECT_TRUE(out.guardsIntact()) << frames;
    }
}

TEST(BadInput, MissingOutputArrays) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    // First the list of channels itself is missing, then just the right channel. No expectation
    // follows these two calls; they only have to return.
    plugin->processReplacing(nullptr, nullptr, 64);
    plugin->process(nullptr, nullptr, 64);
    std::vector<float> left(64, 0.5f);
    float* oneMissing[2] = {left.data(), nullptr};
    plugin->processReplacing(nullptr, oneMissing, 64);
    plugin->process(nullptr, oneMissing, 64);
    // One missing channel cancels the whole call: had silence been written to the left one, it
    // would hold 0 instead of 0.5.
    EXPECT_EQ(left, std::vector<float>(64, 0.5f));
}

TEST(BadInput, VendorSpecificOtherCodes) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    const vst2::VstInt32 stCA = vst2::fourCharCode('s', 't', 'C', 'A');
    const vst2::VstInt32 whee = vst2::fourCharCode('W', 'h', 'e', 'e');
    // Five indices with five values make 25 pairs, among them 'stCA' with 'Whee' in both orders
    // and 'Whee' with its letters reversed. Each pair is sent once with a buffer and once without,
    // and 0 is expected every time.
    const vst2::VstInt32 indices[] = {0, -1, stCA, vst2::fourCharCode('A', 'C', 't', 's'), whee};
    const vst2::VstIntPtr values[] = {0, -1, whee, stCA, vst2::fourCharCode('e', 'e', 'h', 'W')};
    char buffer[64] = {};
    for (vst2::VstInt32 index : indices)
        for (vst2::VstIntPtr value : values) {
            EXPECT_EQ(plugin->dispatch(vst2::effVendorSpecific, index, value, buffer, 1.0f), 0)
                << index << ' ' << value;
            EXPECT_EQ(plugin->dispatch(vst2::effVendorSpecific, index, value, nullptr, -3.0f), 0)
                << index << ' ' << value;
        }
}

TEST(BadInput, OddSampleRatesAndBlockSizesAreIgnored) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    // NaN compares false with everything, so a test for rates of zero or below would let it
    // through. 1.0e30 is finite and positive, so it is ignored only if there is an upper limit as
    // well.
    const float rates[] = {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), 1.0e30f};
    for (float rate : rates) {
        plugin->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
        // The block size sent here is the one already set, so only the rate could change anything.
        plugin->dispatch(vst2::effSetBlockSizeAndSampleRate, 0, 512, nullptr, rate);
    }
    for (vst2::VstIntPtr size : {0L, -1L, -512L})
        plugin->dispatch(vst2::effSetBlockSize, 0, size);
    // Drops the host calls recorded during start and the odd settings, so the count below covers
    // only the switch-on.
    plugin->clearCalls();
    plugin->dispatch(vst2::effMainsChanged, 0, 1);
    // The stored rate and size are unchanged, so no re-allocation.
    EXPECT_EQ(plugin->countCalls(vst2::audioMasterGetBlockSize), 1);
    OutputArrays out(512, 1.0f);
    plugin->processReplacing(nullptr, out.get(), 512);
    EXPECT_TRUE(out.all(0.0f));
    EXPECT_TRUE(out.guardsIntact());
}

// The block size is 1048576 frames, so a call for 20000 stays below what the host announced. Only
// the guards around the arrays are checked, not the sound.
TEST(BadInput, HugeBlockSizeStillRendersInsideTheHostArrays) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 1 << 20);
    host::MidiEvents events;
    // The note wakes the voice, so the call really renders instead of only writing the silence of
    // a sleeping engine.
    events.add(0, 0x90, 60, 100);
    plugin->processEvents(events.get());
    OutputArrays out(20000);
    plugin->processReplacing(nullptr, out.get(), 20000);
    EXPECT_TRUE(out.guardsIntact());
}

} // namespace
