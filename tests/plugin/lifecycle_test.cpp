// Creation, host detection, resume and the per-block check, and the render pass states, through
// the ABI of the built file.
#include "tests/support/plugin_fixture.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using test_support::makePlugin;
using test_support::OutputArrays;

// Watches the plug-in from the host's side: the fixture logs each callback to the host, and the
// tests compare that log, the rendered samples or the program answers with what is expected. The
// usual order is make, start, clear the log, act, then read the log, because creation and resume
// ask questions of their own. Comparing whole opcode lists catches extra and reordered calls as
// well as missing ones. Later tests render notes and check array bounds, block splitting, the
// floating-point mode and the difference between the replacing and adding forms.
std::vector<vst2::VstInt32> opcodes(const host::Plugin& plugin) {
    std::vector<vst2::VstInt32> result;
    for (const host::HostCall& call : plugin.calls())
        result.push_back(call.opcode);
    return result;
}

TEST(Creation, HostVersionZeroGetsNoPlugin) {
    host::HostConfig config;
    config.version = 0;
    std::string error;
    // Created directly instead of through makePlugin, because the test needs the error text as
    // well as the empty result.
    auto plugin = host::Plugin::create(test_support::pluginLibrary(), config, error);
    EXPECT_FALSE(plugin);
    EXPECT_FALSE(error.empty());
}

TEST(Creation, AsksTheHostInOrderAndAppliesNoProgram) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    // Vendor, product and vendor version come before block size and rate. The list is the complete
    // log of creation, so one more callback there fails the test.
    const std::vector<vst2::VstInt32> expected = {
        vst2::audioMasterVersion,          vst2::audioMasterGetVendorString,
        vst2::audioMasterGetProductString, vst2::audioMasterGetVendorVersion,
        vst2::audioMasterGetBlockSize,     vst2::audioMasterGetSampleRate,
    };
    EXPECT_EQ(opcodes(*plugin), expected);
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 0);
}

// One host identity and the expected outcome. With answerStrings false the host leaves the text
// buffers unwritten, so the names in the row never reach the plug-in.
struct DetectionCase {
    const char* vendor;
    const char* product;
    bool answerStrings;
    bool polls;
};

// Whether the render pass asks the host for rate and block size: seen in the calls it makes.
bool pollsInProcess(host::Plugin& plugin) {
    OutputArrays out(64);
    // Without this, the rate query made while starting would count as polling, and every host
    // would look polled.
    plugin.clearCalls();
    plugin.processReplacing(nullptr, out.get(), 64);
    return plugin.countCalls(vst2::audioMasterGetSampleRate) > 0;
}

TEST(HostDetection, NamedHostsAreNotPolled) {
    // Only three exact vendor and product pairs switch polling off. The other rows break a pair by
    // case, a trailing blank, a longer or shorter name, or by mixing halves: "Image-Line" with
    // "Cubase VST" is still polled.
    const DetectionCase cases[] = {
        {"Steinberg", "Cubase VST", true, false},
        {"Image-Line", "Fruity Wrapper", true, false},
        {"FXpansion Audio", "VST-DX Adapter 4.0", true, false},
        {"steinberg", "Cubase VST", true, true},
        {"Steinberg", "cubase vst", true, true},
        {"STEINBERG", "CUBASE VST", true, true},
        {"Steinberg", "Cubase VST ", true, true},
        {"Steinberg", "Cubase VST5", true, true},
        {"Steinberg", "Cubase", true, true},
        {"Steinberg", "Nuendo", true, true},
        {"Steinberg ", "Cubase VST", true, true},
        {"Image-Line", "Cubase VST", true, true},
        {"Image-Line", "FL Studio", true, true},
        {"FXpansion Audio", "VST-DX Adapter 4.01", true, true},
        {"FXpansion", "VST-DX Adapter 4.0", true, true},
        {"", "", true, true},
        {"Steinberg", "", true, true},
        {"", "Cubase VST", true, true},
        {"Steinberg", "Cubase VST", false, true}, // buffers left unwritten
    };
    for (const DetectionCase& c : cases) {
        host::HostConfig config;
        config.vendor = c.vendor;
        config.product = c.product;
        config.answerStrings = c.answerStrings;
        // The names are asked for during creation, so each row needs a new instance.
        auto plugin = makePlugin(config);
        ASSERT_TRUE(plugin);
        plugin->start(44100.0f, 512);
        EXPECT_EQ(pollsInProcess(*plugin), c.polls)
            << '"' << c.vendor << "\" / \"" << c.product << '"'
            << (c.answerStrings ? "" : " unanswered");
    }
}

TEST(HostDetection, NamedHostProcessCallsAskNothing) {
    host::HostConfig config;
    config.vendor = "Steinberg";
    config.product = "Cubase VST";
    auto plugin = makePlugin(config);
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    plugin->clearCalls();
    OutputArrays out(512);
    plugin->processReplacing(nullptr, out.get(), 512);
    plugin->process(nullptr, out.get(), 512);
    // An empty log rules out a resume too, since a resume ends with audioMasterWantMidi.
    EXPECT_TRUE(plugin->calls().empty());
}

TEST(Resume, PolledHostGetsAFullResumeBeforeTheNextBlock) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    OutputArrays out(512);

    // A new rate without mains off and on: the next process call resumes first.
    plugin->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    // Cleared after the rate was set, so the list below holds only what the process call itself
    // asks.
    plugin->clearCalls();
    plugin->processReplacing(nullptr, out.get(), 512);
    // The first rate query is the check. It finds 48000 where 44100 was in use, so the block size
    // is not asked for in the check; the remaining three calls are the resume.
    EXPECT_EQ(opcodes(*plugin), (std::vector<vst2::VstInt32>{
                                    vst2::audioMasterGetSampleRate,
                                    vst2::audioMasterGetSampleRate,
                                    vst2::audioMasterGetBlockSize,
                                    vst2::audioMasterWantMidi,
                                }));

    // Nothing changed: only the check.
    plugin->clearCalls();
    plugin->processReplacing(nullptr, out.get(), 512);
    // With the rate unchanged the check goes on to the block size, finds that unchanged too and
    // stops. No audioMasterWantMidi means no resume took place.
    EXPECT_EQ(opcodes(*plugin), (std::vector<vst2::VstInt32>{
                                    vst2::audioMasterGetSampleRate,
                                    vst2::audioMasterGetBlockSize,
                                }));

    // A new block size: a full resume, but on the audio thread it allocates nothing; the
    // buffers follow at the next resume outside the render pass (which reads size and rate once
    // more for the re-allocation).
    plugin->dispatch(vst2::effSetBlockSize, 0, 128);
    plugin->clearCalls();
    OutputArrays smaller(128);
    plugin->process(nullptr, smaller.get(), 128);
    // The check needs both queries this time, because the rate still matches and only the block
    // size differs (128 against 512). The resume then asks for both again and ends with
    // audioMasterWantMidi.
    EXPECT_EQ(opcodes(*plugin), (std::vector<vst2::VstInt32>{
                                    vst2::audioMasterGetSampleRate,
                                    vst2::audioMasterGetBlockSize,
                                    vst2::audioMasterGetSampleRate,
                                    vst2::audioMasterGetBlockSize,
                                    vst2::audioMasterWantMidi,
                                }));
    plugin->clearCalls();
    plugin->dispatch(vst2::effMainsChanged, 0, 1);
    // The middle two calls, block size and then rate, belong to the re-allocation put off above. A
    // resume that keeps its buffers makes the other three only, as the last list in MainsChanged
    // shows.
    EXPECT_EQ(opcodes(*plugin), (std::vector<vst2::VstInt32>{
                                    vst2::audioMasterGetSampleRate,
                                    vst2::audioMasterGetBlockSize,
                                    vst2::audioMasterGetBlockSize,
                                    vst2::audioMasterGetSampleRate,
                                    vst2::audioMasterWantMidi,
                                }));
}

TEST(Resume, NamedHostKeepsTheOldRateUntilMainsOn) {
    host::HostConfig config;
    config.vendor = "Image-Line";
    config.product = "Fruity Wrapper";
    auto plugin = makePlugin(config);
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    plugin->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 96000.0f);
    plugin->dispatch(vst2::effSetBlockSize, 0, 128);
    plugin->clearCalls();
    OutputArrays out(128);
    plugin->processReplacing(nullptr, out.get(), 128);
    // audioMasterWantMidi serves as the mark of a resume: each one asks for it once. Zero here
    // means that neither the new rate nor the new block size was noticed while rendering.
    EXPECT_EQ(plugin->countCalls(vst2::audioMasterWantMidi), 0);

    plugin->dispatch(vst2::effMainsChanged, 0, 1);
    EXPECT_EQ(plugin->countCalls(vst2::audioMasterWantMidi), 1);
}

TEST(Resume, MainsChanged) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    // The opening steps are sent by hand instead of through start(), so that the log can be
    // cleared just before the very first mains-on.
    plugin->dispatch(vst2::effOpen);
    plugin->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin->dispatch(vst2::effSetBlockSize, 0, 512);

    // The engine was built for 1024 frames: the first resume re-allocates.
    plugin->clearCalls();
    plugin->dispatch(vst2::effMainsChanged, 0, 1);
    EXPECT_EQ(opcodes(*plugin), (std::vector<vst2::VstInt32>{
                                    vst2::audioMasterGetSampleRate,
                                    vst2::audioMasterGetBlockSize,
                                    vst2::audioMasterGetBlockSize,
                                    vst2::audioMasterGetSampleRate,
                                    vst2::audioMasterWantMidi,
                                }));
    // Must be an ASSERT: calling back() on an empty list would be undefined behaviour.
    ASSERT_FALSE(plugin->calls().empty());
    EXPECT_EQ(plugin->calls().back().value, 1); // wantEvents(1)

    // Off does nothing; on again with nothing changed keeps the buffers.
    plugin->clearCalls();
    plugin->dispatch(vst2::effMainsChanged, 0, 0);
    EXPECT_TRUE(plugin->calls().empty());
    // Any value but 0 should count as on; 7 checks that the plug-in does not compare with 1. The
    // three calls lack the extra block size and rate pair of a re-allocation.
    plugin->dispatch(vst2::effMainsChanged, 0, 7);
    EXPECT_EQ(opcodes(*plugin), (std::vector<vst2::VstInt32>{
                                    vst2::audioMasterGetSampleRate,
                                    vst2::audioMasterGetBlockSize,
                                    vst2::audioMasterWantMidi,
                                }));
}

TEST(RenderPass, AsleepReplacingWritesZerosAddingAddsNothing) {
    // The sizes run from a single frame up to 3000, well past the block size of 512. No note is
    // sent, so the engine stays asleep.
    for (int frames : {1, 64, 512, 3000}) {
        auto plugin = makePlugin();
        ASSERT_TRUE(plugin);
        plugin->start(44100.0f, 512);

        // The preset 0.25 separates the two forms: replacing has to overwrite it with 0 even when
        // there is nothing to play, while adding has to leave it exactly as it was.
        OutputArrays replaced(frames, 0.25f);
        plugin->processReplacing(nullptr, replaced.get(), frames);
        EXPECT_TRUE(replaced.all(0.0f)) << frames;
        EXPECT_TRUE(replaced.guardsIntact()) << frames;

        OutputArrays added(frames, 0.25f);
        plugin->process(nullptr, added.get(), frames);
        EXPECT_TRUE(added.all(0.25f)) << frames;
        EXPECT_TRUE(added.guardsIntact()) << frames;
    }
}

bool allFinite(const OutputArrays& out) {
    for (int k = 0; k < out.frames; ++k)
        if (!std::isfinite(out.left[k]) || !std::isfinite(out.right[k]))
            return false;
    return true;
}

// A started instance under a host block size of `blockSize` that was sent one note-on (middle C,
// velocity 100) at `frame`; null when the file gives no instance.
std::unique_ptr<host::Plugin> startedWithNote(int blockSize, int frame) {
    auto plugin = makePlugin();
    if (!plugin)
        return plugin;
    // Starting comes first, then the event, so the note is queued for the next render call and
    // `frame` counts from the beginning of that call.
    plugin->start(44100.0f, blockSize);
    host::MidiEvents events;
    events.add(frame, 0x90, 60, 100);
    plugin->processEvents(events.get());
    return plugin;
}

TEST(RenderPass, BlocksLargerThanTheBlockSizeStayInsideTheirArrays) {
    // Frame 700 lies beyond both the block size of 256 and the first call's 257 frames, so the
    // event's offset is larger than either of them.
    auto plugin = startedWithNote(256, 700);
    ASSERT_TRUE(plugin);
    for (int frames : {257, 1000, 4096}) {
        // Both fills are finite numbers, so a NaN or infinity found afterwards came from the
        // plug-in.
        OutputArrays replaced(frames, 9.0f);
        plugin->processReplacing(nullptr, replaced.get(), frames);
        EXPECT_TRUE(replaced.guardsIntact()) << frames;
        EXPECT_TRUE(allFinite(replaced)) << frames;
        OutputArrays added(frames, 0.0f);
        plugin->process(nullptr, added.get(), frames);
        EXPECT_TRUE(added.guardsIntact()) << frames;
        EXPECT_TRUE(allFinite(added)) << frames;
    }
}

TEST(Programs, NamesAreCutTo23Characters) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    std::string exact = "abcdefghijklmnopqrstuvw"; // 23
    plugin->dispatch(vst2::effSetProgramName, 0, 0, exact.data());
    EXPECT_EQ(plugin->programName(), exact);
    char indexed[256] = {};
    // The value -1 must be accepted here as well as the 0 used by the other name queries.
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgramNameIndexed, 0, -1, indexed), 1);
    EXPECT_EQ(std::string(indexed), exact);

    std::string longer(300, 'Z');
    plugin->dispatch(vst2::effSetProgramName, 0, 0, longer.data());
    EXPECT_EQ(plugin->programName(), std::string(23, 'Z'));
}

TEST(Programs, NumbersOutsideTheBankAreRefused) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    // Program 5 is chosen first because 0 is the answer of a new instance: a refused number must
    // leave 5, and a fall back to 0 would show.
    plugin->dispatch(vst2::effSetProgram, 0, 5);
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 5);
    std::vector<vst2::VstIntPtr> outside = {-1, -64, 64, 65};
    // 1 << 40 cut to 32 bits is 0, so a plug-in that narrows the value before checking its range
    // would switch to program 0 instead of staying on 5. A 32-bit VstIntPtr cannot hold the value,
    // hence the size test.
    if (sizeof(vst2::VstIntPtr) > 4) // a 64-bit value whose low 32 bits name program 0
        outside.push_back(static_cast<vst2::VstIntPtr>(std::int64_t{1} << 40));
    for (vst2::VstIntPtr program : outside) {
        plugin->dispatch(vst2::effSetProgram, 0, program);
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 5) << program;
    }
    // The last valid number, so the upper limit is tested from both sides: 63 is accepted and 64
    // refused.
    plugin->dispatch(vst2::effSetProgram, 0, 63);
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 63);

    for (vst2::VstInt32 index : {-1, 64, 1000}) {
        char text[64];
        // The filler shows that a refused index writes no text, not even an empty string.
        std::memset(text, 'q', sizeof text);
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgramNameIndexed, index, 0, text), 0) << index;
        EXPECT_EQ(text[0], 'q') << index;
        EXPECT_EQ(plugin->dispatch(vst2::effCopyProgram, index), 0) << index;
    }
}

TEST(Programs, CopyProgramCopiesTheCurrentRecord) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->dispatch(vst2::effSetProgram, 0, 3);
    std::string name = "Copied Sound";
    plugin->dispatch(vst2::effSetProgramName, 0, 0, name.data());
    EXPECT_EQ(plugin->dispatch(vst2::effCopyProgram, 10), 1);
    // The target is the index given and the source is the current program; copying must not move
    // the selection to 10.
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 3);
    char text[64] = {};
    plugin->dispatch(vst2::effGetProgramNameIndexed, 10, 0, text);
    EXPECT_STREQ(text, "Copied Sound");
    // Copying program 3 onto itself counts as success and must keep its name.
    EXPECT_EQ(plugin->dispatch(vst2::effCopyProgram, 3), 1);
    EXPECT_EQ(plugin->programName(), "Copied Sound");
}

} // namespace

namespace {

// Renders a phrase once as host calls of `callFrames` frames each, under a host block size of 256.
std::vector<float> renderPhrase(int callFrames, bool adding) {
    // A new instance for every rendering: leftover voices or phases from an earlier one would
    // spoil the exact comparison.
    auto plugin = makePlugin();
    if (!plugin)
        return {};
    plugin->start(44100.0f, 256);
    plugin->dispatch(vst2::effSetProgram, 0, 1);
    // `frame` counts from the start of the phrase, not of a call; the loop below converts it.
    struct Note {
        int frame;
        std::uint8_t status, data1, data2;
    };
    // Two overlapping notes, with a pitch bend and a modulation wheel move while both are held,
    // then the releases. The bend bytes 0 and 90 give 90 * 128 = 11520, which is 3328 above the
    // centre of 8192.
    const Note phrase[] = {{100, 0x90, 60, 100}, {700, 0x90, 67, 90}, {1500, 0xE0, 0, 90},
                           {2100, 0xB0, 1, 100}, {2600, 0x80, 67, 0}, {3300, 0x80, 60, 0}};
    const int total = 4096;
    std::vector<float> left(total, 0.0f), right(total, 0.0f);
    host::MidiEvents events;
    // `callFrames` must divide 4096, as 256, 512 and 1024 do; otherwise the last call would run
    // past the end of the vectors.
    for (int start = 0; start < total; start += callFrames) {
        events.clear();
        // Each note goes to the one call whose half-open range holds its frame, so none is lost or
        // sent twice. Frame 700 becomes offset 188 in the call starting at 512 with 256-frame
        // calls, but stays 700 with 1024-frame calls.
        for (const Note& note : phrase)
            if (note.frame >= start && note.frame < start + callFrames)
                events.add(note.frame - start, note.status, note.data1, note.data2);
        plugin->processEvents(events.get());
        // The pointers step through the two vectors, which begin as zeros, so even the adding form
        // leaves nothing but the plug-in's own sound in them.
        float* outputs[2] = {left.data() + start, right.data() + start};
        if (adding)
            plugin->process(nullptr, outputs, callFrames);
        else
            plugin->processReplacing(nullptr, outputs, callFrames);
    }
    EXPECT_EQ(left, right);
    return left;
}

TEST(RenderPass, LongHostCallsSoundLikeBlocksOfTheBlockSize) {
    for (bool adding : {false, true}) {
        // Calls of 256 frames match the host block size exactly, so the reference needs no
        // splitting. The longer calls must then agree sample for sample, without a tolerance.
        const std::vector<float> reference = renderPhrase(256, adding);
        // renderPhrase returns an empty vector when there is no plug-in. Without this check, empty
        // results would equal each other and the test would pass.
        ASSERT_EQ(reference.size(), 4096u);
        for (int callFrames : {512, 1024, 4096})
            EXPECT_EQ(renderPhrase(callFrames, adding), reference)
                << callFrames << (adding ? " adding" : " replacing");
    }
}

} // namespace

#if defined(__SSE__)
#include <xmmintrin.h>

namespace {

TEST(RenderPass, LeavesTheHostsFloatingPointModeAsItWas) {
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    host::MidiEvents events;
    events.add(0, 0x90, 60, 100);
    const unsigned saved = _mm_getcsr();
    const unsigned flushBits = 0x8040; // flush-to-zero, denormals-are-zero
    // Runs once with both bits clear and once with both set, so a render pass that always leaves
    // them in one fixed state fails in one of the two rounds.
    for (unsigned mode : {saved & ~flushBits, saved | flushBits}) {
        _mm_setcsr(mode);
        plugin->processEvents(events.get());
        OutputArrays out(1500);
        plugin->processReplacing(nullptr, out.get(), 1500);
        plugin->process(nullptr, out.get(), 1500);
        const unsigned after = _mm_getcsr();
        // The saved mode is put back before the check, so the test framework and later tests run
        // with the mode they expect even when the check fails.
        _mm_setcsr(saved);
        // The low six bits of the register (0x3f) are sticky exception flags that ordinary
        // arithmetic sets, so they are masked out of both sides.
        EXPECT_EQ(after & ~0x3fu, mode & ~0x3fu); // the exception flags may change
    }
}

} // namespace
#endif

namespace {

// Measures the left output only; the caller compares left with right separately.
double peak(const OutputArrays& out) {
    double largest = 0.0;
    for (int k = 0; k < out.frames; ++k)
        largest = std::max(largest, static_cast<double>(std::fabs(out.left[k])));
    return largest;
}

TEST(RenderPass, ANoteWakesTheEngineAndBothOutputsCarryIt) {
    auto plugin = startedWithNote(512, 100);
    ASSERT_TRUE(plugin);
    // With 7.0 in the arrays beforehand, a frame that replacing skipped before the note would fail
    // the zero check below.
    OutputArrays replaced(4096, 7.0f);
    plugin->processReplacing(nullptr, replaced.get(), 4096);
    EXPECT_GT(peak(replaced), 1.0e-3);
    EXPECT_EQ(replaced.left, replaced.right);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(replaced.left[k], 0.0f) << k; // nothing before the note's frame

    // The adding form adds the same voice onto what the host had.
    auto twin = startedWithNote(512, 100);
    ASSERT_TRUE(twin);
    OutputArrays added(4096, 0.5f);
    twin->process(nullptr, added.get(), 4096);
    // The adding form may round its sums differently. Neighbouring floats just above 0.5 are about
    // 6e-8 apart, so 1e-6 allows a few rounding steps but no audible difference.
    for (int k = 0; k < 4096; ++k)
        ASSERT_NEAR(added.left[k], 0.5f + replaced.left[k], 1.0e-6) << k;
}

} // namespace
