// A short snapshot of the whole graph through the built plug-in file: eight sounds, two notes
// each, a few hundred frames of each note after a warm-up, held against committed values. It
// guards refactors that must keep the sound bit for bit (within 1e-6).
//
// A change meant to alter the sound regenerates the values (and is reported as such):
//     TALVO_GOLDEN_PRINT=1 build/release/tests/plugin/plugin_golden_tests |
//         sed -n '/^-- begin/,/^-- end/{//!p}' > tests/plugin/render_golden_values.h
#include "params/param_id.h"
#include "tests/plugin/render_golden_values.h"
#include "tests/support/given_programs.h"
#include "tests/support/plugin_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Patch = std::array<float, talvo::kNumParameters>;

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;

// Two notes: the first alone, the second played legato over it (it glides where portamento is
// on), the first released soon after. Each snapshot starts a warm-up after its note.
constexpr int kFirstNoteFrame = 0;
constexpr int kSecondNoteFrame = 4096;
constexpr int kFirstReleaseFrame = 4200;
constexpr int kWarmUp = 2048;
constexpr int kSecondWarmUp = 1024;
constexpr int kSnapshotFrames = 256;
constexpr int kSnapshotStep = 4; // every 4th frame is kept
#if defined(_WIN32)
// The 64-bit Windows C runtime's math functions land a last bit or so away from glibc's, and the
// LFOs carry that into the pitch and cutoff (about 1e-6 here). The builds are held to each other
// by the same-sound check, within 1e-5; that is the bound for them here too.
constexpr double kTolerance = 1e-5;
#else
constexpr double kTolerance = 1e-6;
#endif

struct Sound {
    const char* name;
    int program;  // a factory program given in full, or -1: the patch below
    Patch values; // every parameter, normalised, in catalogue (ParamId) order
};

// The designed sounds, each with every parameter stated. Rows by catalogue group:
//   osc 1 (0-5: wave, width, transpose, fine, level, on), osc 2 (6-11), osc 3 (12-17),
//   lfo 1 (18-20: mode, wave, speed) and its depths (21-23 width, 24-26 pitch),
//   noise (27-28: level, on), filter (29-32: type, cutoff, q, env depth) and its envelope
//   (33-36), amplitude envelope (37-40), lfo 2 (41-43) and its cutoff depth (44), volume (45),
//   portamento (46-47: on, speed), trigger mode (48), filter norm (49), bend ranges and bend to
//   cutoff (50-53), wheel depths and wheel to cutoff (54-57), velocity curve and velocity to
//   cutoff (58-59), unused (60).
// clang-format off
const Sound kDesigned[] = {
    {"high-pass, two oscillators", -1, {
        0, 0.3f, 0.5f, 0.5f, 0.75f, 1,
        1, 0.5f, 0.75f, 0.56f, 0.7f, 1,
        0, 0.5f, 0.5f, 0.5f, 0.7f, 0,
        0, 0, 0.3f, 0, 0, 0, 0, 0, 0,
        0, 0,
        1, 0.45f, 0.6f, 0.8f,
        0.1f, 0.5f, 0.3f, 0.4f,
        0.05f, 0.5f, 0.8f, 0.3f,
        0, 0, 0, 0,
        0.75f,
        0, 0,
        0,
        0,
        0.5f, 0.5f, 0.5f, 0.5f,
        0, 0, 0, 0.5f,
        0, 0.5f,
        0.13f}},
    {"noise through a resonant low-pass", -1, {
        1, 0.5f, 0.5f, 0.5f, 0.6f, 0,
        1, 0.5f, 0.5f, 0.5f, 0.6f, 0,
        0, 0.2f, 0.25f, 0.5f, 0.65f, 1,
        0, 0, 0.3f, 0, 0, 0, 0, 0, 0,
        0.8f, 1,
        0, 0.8f, 0.7f, 0.3f,
        0.3f, 0.45f, 0.4f, 0.5f,
        0.2f, 0.4f, 0.7f, 0.5f,
        0, 0, 0, 0,
        0.8f,
        0, 0,
        0,
        0,
        0.5f, 0.5f, 0.5f, 0.5f,
        0, 0, 0, 0.5f,
        0.5f, 0.7f,
        0.13f}},
    {"glide between two saws", -1, {
        1, 0.5f, 0.5f, 0.5f, 0.75f, 1,
        1, 0.5f, 0.25f, 0.53f, 0.7f, 1,
        0, 0.5f, 0.5f, 0.5f, 0.7f, 0,
        0, 0, 0.3f, 0, 0, 0, 0, 0, 0,
        0, 0,
        0, 0.7f, 0.3f, 0.6f,
        0.05f, 0.6f, 0.6f, 0.4f,
        0.02f, 0.5f, 0.9f, 0.4f,
        0, 0, 0, 0,
        0.75f,
        1, 0.55f,
        0,
        0,
        0.5f, 0.5f, 0.5f, 0.5f,
        0, 0, 0, 0.5f,
        1, 0.5f,
        0.13f}},
    {"lfo 1 on width and pitch, lfo 2 on cutoff", -1, {
        0, 0.4f, 0.5f, 0.5f, 0.75f, 1,
        0, 0.6f, 0.5f, 0.6f, 0.7f, 1,
        1, 0.5f, 0.75f, 0.5f, 0.6f, 1,
        0, 0.5f, 0.8f, 0.8f, 0.6f, 0, 0.3f, 0.2f, 0.1f,
        0, 0,
        0, 0.5f, 0.5f, 0.55f,
        0.1f, 0.5f, 0.7f, 0.4f,
        0.05f, 0.5f, 0.8f, 0.4f,
        0, 0.25f, 0.75f, 0.7f,
        0.75f,
        0, 0,
        1,
        0,
        0.5f, 0.5f, 0.5f, 0.5f,
        0, 0, 0, 0.5f,
        0, 0.5f,
        0.13f}},
};
// clang-format on

std::vector<Sound> sounds() {
    std::vector<Sound> all;
    for (const talvo::test::GivenProgram& given : talvo::test::kGivenPrograms)
        all.push_back({given.name, given.number, {}});
    for (const Sound& designed : kDesigned)
        all.push_back(designed);
    return all;
}

// The kept frames of both snapshots, from the left output (the right carries the same voice).
std::vector<float> snapshot(const Sound& sound) {
    auto plugin = test_support::startedPlugin(kRate, kBlock);
    if (sound.program >= 0) {
        plugin->dispatch(vst2::effSetProgram, 0, sound.program);
    } else {
        for (int index = 0; index < talvo::kNumParameters; ++index)
            plugin->setParameter(index, sound.values[std::size_t(index)]);
    }
    struct Event {
        int frame;
        std::uint8_t status, key, velocity;
    };
    const Event events[] = {{kFirstNoteFrame, 0x90, 45, 100},
                            {kSecondNoteFrame, 0x90, 57, 70},
                            {kFirstReleaseFrame, 0x80, 45, 0}};
    const int windows[] = {kFirstNoteFrame + kWarmUp, kSecondNoteFrame + kSecondWarmUp};
    const int total = windows[1] + kSnapshotFrames;

    std::vector<float> kept;
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    host::MidiEvents midi;
    for (int start = 0; start < total; start += kBlock) {
        midi.clear();
        for (const Event& e : events)
            if (e.frame >= start && e.frame < start + kBlock)
                midi.add(e.frame - start, e.status, e.key, e.velocity);
        plugin->processEvents(midi.get());
        plugin->processReplacing(nullptr, outputs, kBlock);
        for (int k = 0; k < kBlock; ++k) {
            const int frame = start + k;
            for (const int window : windows)
                if (frame >= window && frame < window + kSnapshotFrames &&
                    (frame - window) % kSnapshotStep == 0)
                    kept.push_back(left[std::size_t(k)]);
        }
    }
    return kept;
}

void printValues(const std::vector<Sound>& all, const std::vector<std::vector<float>>& fresh) {
    std::printf("-- begin\n");
    std::printf(
        "// What tests/plugin/render_golden_test.cpp renders, written by its print switch.\n"
        "#pragma once\n\nnamespace golden {\n\n");
    std::printf("constexpr int kValuesPerSound = %d;\n\n", int(fresh[0].size()));
    std::printf("// clang-format off\ninline const float kValues[][kValuesPerSound] = {\n");
    for (std::size_t s = 0; s < all.size(); ++s) {
        std::printf("    // %s\n    {", all[s].name);
        for (std::size_t k = 0; k < fresh[s].size(); ++k)
            std::printf("%s%.9g", k == 0 ? "" : (k % 5 == 0 ? ",\n     " : ", "),
                        double(fresh[s][k]));
        std::printf("},\n");
    }
    std::printf("};\n// clang-format on\n\n} // namespace golden\n-- end\n");
}

TEST(RenderGolden, EightSoundsMatchTheirSnapshots) {
    const std::vector<Sound> all = sounds();
    std::vector<std::vector<float>> fresh;
    for (const Sound& sound : all)
        fresh.push_back(snapshot(sound));

    const char* print = std::getenv("TALVO_GOLDEN_PRINT");
    if (print != nullptr && std::string(print) == "1") {
        printValues(all, fresh);
        GTEST_SKIP() << "fresh values printed, not compared";
    }

    ASSERT_EQ(std::size(golden::kValues), all.size());
    for (std::size_t s = 0; s < all.size(); ++s) {
        ASSERT_EQ(fresh[s].size(), std::size_t(golden::kValuesPerSound));
        int mismatches = 0;
        for (std::size_t k = 0; k < fresh[s].size(); ++k) {
            const double expected = golden::kValues[s][k];
            if (!(std::fabs(double(fresh[s][k]) - expected) <= kTolerance) && ++mismatches <= 3)
                ADD_FAILURE() << all[s].name << ", value " << k << ": " << fresh[s][k]
                              << ", committed " << expected;
        }
        EXPECT_EQ(mismatches, 0) << all[s].name;
    }
}

} // namespace
