/*
 * Checks how programs and banks are turned into bytes and back, and how unsuitable ones are turned
 * away. The tests build values with sampleProgram, encode them, and then either read the bytes
 * with be32, which does not go through the decoder, or decode them and compare. Damaged inputs
 * start as valid files in which one thing is changed. Decoding judges the bytes alone; the fit
 * checks then compare the result with a plug-in's ID and counts, and clampValues deals with the
 * finite values those checks let through.
 */
#include "presets/presets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr std::int32_t kTalvoId = 0x546C7631; // 'Tlv1'

// Gives 61 values, the count the fit checks below are told to expect, 0.0137 apart. The wrap keeps
// them in 0..1 for a seed in that range: with 0.5, value 37 is 1.0069 and becomes 0.0069.
// Neighbours differ, so a shifted or swapped value shows up.
render::PresetProgram sampleProgram(const char* name, float seed) {
    render::PresetProgram p;
    p.name = name;
    for (int i = 0; i < 61; ++i)
        p.values.push_back(std::fmod(seed + 0.0137f * float(i), 1.0f));
    return p;
}

// Nothing is bounds-checked: the caller must leave four bytes from `at`.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
           (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Overwrites four existing bytes and never grows the vector, so a file changed this way keeps its
// size. The shifts run 24, 16, 8, 0.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

TEST(Presets, ProgramLayoutIsTheStandardBigEndianOne) {
    render::ProgramFile file{kTalvoId, 1, sampleProgram("SawLead 1", 0.5f)};
    file.program.values[0] = 0.5f;
    const std::vector<std::uint8_t> bytes = render::encodeProgram(file);
    ASSERT_EQ(bytes.size(), 56u + 4u * 61u);
    EXPECT_EQ(be32(bytes, 0), 0x43636E4Bu); // 'CcnK'
    // The stored size leaves out the tag and the size field itself: 300 - 8 = 292.
    EXPECT_EQ(be32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(be32(bytes, 8), 0x4678436Bu); // 'FxCk'
    EXPECT_EQ(be32(bytes, 12), 1u);         // format version
    EXPECT_EQ(be32(bytes, 16), std::uint32_t(kTalvoId));
    EXPECT_EQ(be32(bytes, 20), 1u);  // plug-in version
    EXPECT_EQ(be32(bytes, 24), 61u); // parameters
    // The name field spans bytes 28 to 55. Building the string stops at the first zero byte, so
    // this also needs a terminator after the nine characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[28])), "SawLead 1");
    EXPECT_EQ(be32(bytes, 56), 0x3F000000u); // 0.5f
}

TEST(Presets, ProgramAndBankRoundTrip) {
    const render::ProgramFile program{kTalvoId, 3,
                                      sampleProgram("A name of 27 characters...", 0.1f)};
    render::ProgramFile back;
    std::string error;
    const auto bytes = render::encodeProgram(program);
    ASSERT_TRUE(render::decodeProgram(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back.pluginId, kTalvoId);
    EXPECT_EQ(back.pluginVersion, 3);
    EXPECT_EQ(back.program.name, program.program.name);
    // Exact comparison is right here: the file holds the 32 bits of each float, so nothing is
    // rounded on the way.
    EXPECT_EQ(back.program.values, program.program.values);
    EXPECT_TRUE(render::checkProgramFits(back, kTalvoId, 61, error)) << error;

    render::BankFile bank;
    bank.pluginId = kTalvoId;
    bank.pluginVersion = 1;
    bank.currentProgram = 41;
    for (int i = 0; i < 64; ++i)
        bank.programs.push_back(sampleProgram(("P" + std::to_string(i)).c_str(), 0.01f * i));
    const auto bankBytes = render::encodeBank(bank);
    // A 156-byte bank header, then 64 whole program records of 300 bytes each: 19356 bytes.
    ASSERT_EQ(bankBytes.size(), 156u + 64u * (56u + 4u * 61u));
    EXPECT_EQ(be32(bankBytes, 8), 0x4678426Bu); // 'FxBk'
    EXPECT_EQ(be32(bankBytes, 12), 2u);
    EXPECT_EQ(be32(bankBytes, 24), 64u);
    EXPECT_EQ(be32(bankBytes, 28), 41u); // current program
    EXPECT_EQ(be32(bankBytes, 156), 0x43636E4Bu);
    render::BankFile bankBack;
    ASSERT_TRUE(render::decodeBank(bankBytes.data(), bankBytes.size(), bankBack, error)) << error;
    EXPECT_EQ(bankBack.currentProgram, 41);
    ASSERT_EQ(bankBack.programs.size(), 64u);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(bankBack.programs[i].name, bank.programs[i].name);
        EXPECT_EQ(bankBack.programs[i].values, bank.programs[i].values);
    }
    EXPECT_TRUE(render::checkBankFits(bankBack, kTalvoId, 61, 64, error)) << error;
}

// 31 characters go in and 27 come back: the last of the field's 28 bytes is needed for the closing
// zero.
TEST(Presets, LongNamesAreCutToTheField) {
    const render::ProgramFile program{kTalvoId, 1,
                                      sampleProgram("0123456789012345678901234567890", 0)};
    const auto bytes = render::encodeProgram(program);
    render::ProgramFile back;
    std::string error;
    ASSERT_TRUE(render::decodeProgram(bytes.data(), bytes.size(), back, error));
    EXPECT_EQ(back.program.name, "012345678901234567890123456");
}

TEST(Presets, MalformedFilesAreRefusedWithAReason) {
    const auto program = render::encodeProgram({kTalvoId, 1, sampleProgram("x", 0.2f)});
    render::BankFile bank{kTalvoId, 1, 0, {sampleProgram("a", 0.1f), sampleProgram("b", 0.3f)}};
    const auto bankBytes = render::encodeBank(bank);

    // Each case gets its own copy of a valid file with one change, so a refusal can only come from
    // that change.
    auto withProgram = [&](auto change) {
        auto b = program;
        change(b);
        return b;
    };
    auto withBank = [&](auto change) {
        auto b = bankBytes;
        change(b);
        return b;
    };
    // `message` is a fragment that the reason must contain. The offsets follow the layout above: a
    // count of 62 needs 56 + 4 * 62 = 304 bytes but the file has 300; the first record of the bank
    // starts at 156, the second at 156 + 300. A count of 0xFFFFFFFF times 4 does not fit in 32
    // bits, so the size check must not wrap.
    const struct {
        const char* name;
        bool isBank;
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"empty program", false, {}, "too short"},
        {"not a preset", false, withProgram([](auto& b) { b[0] = 'X'; }), "no 'CcnK'"},
        {"truncated program", false, withProgram([](auto& b) { b.pop_back(); }), "wrong size"},
        {"longer program", false, withProgram([](auto& b) { b.push_back(0); }), "wrong size"},
        {"count and size disagree", false, withProgram([](auto& b) { put32(b, 24, 62); }),
         "62 parameters need"},
        {"huge count", false, withProgram([](auto& b) { put32(b, 24, 0xFFFFFFFF); }), "wrong size"},
        {"chunk program", false, withProgram([](auto& b) { put32(b, 8, 0x46504368); }),
         "opaque chunk"},
        {"bank as program", false, bankBytes, "is a bank"},
        {"program as bank", true, program, "is a program"},
        {"chunk bank", true, withBank([](auto& b) { put32(b, 8, 0x46424368); }), "opaque chunk"},
        {"truncated bank", true, withBank([](auto& b) { b.resize(b.size() - 4); }), "wrong size"},
        {"bank count too high", true, withBank([](auto& b) { put32(b, 24, 3); }),
         "announces 3 programs"},
        {"bank count too low", true, withBank([](auto& b) { put32(b, 24, 1); }),
         "after the last program"},
        {"bank with a bad record", true, withBank([](auto& b) { put32(b, 156 + 8, 0x41424344); }),
         "program 0: not a program"},
        {"record past the bank", true, withBank([](auto& b) { put32(b, 156 + 4, 9999); }),
         "runs past the end"},
        {"record of another plug-in", true,
         withBank([](auto& b) { put32(b, 156 + 300 + 16, 0x41424344); }),
         "program 1 carries another plug-in ID ('ABCD')"},
    };
    for (const auto& c : cases) {
        std::string error;
        bool ok;
        if (c.isBank) {
            render::BankFile out;
            ok = render::decodeBank(c.bytes.data(), c.bytes.size(), out, error);
        } else {
            render::ProgramFile out;
            // The empty case may pass a null pointer with size 0, so the size has to be looked at
            // before the bytes.
            ok = render::decodeProgram(c.bytes.data(), c.bytes.size(), out, error);
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(Presets, FitChecksNameWhatDoesNotMatch) {
    std::string error;
    render::ProgramFile other{0x41424344, 1, sampleProgram("x", 0.2f)};
    EXPECT_FALSE(render::checkProgramFits(other, kTalvoId, 61, error));
    EXPECT_NE(error.find("another plug-in (ID 'ABCD', this one is 'Tlv1')"), std::string::npos)
        << error;

    render::ProgramFile fewer{kTalvoId, 1, sampleProgram("x", 0.2f)};
    fewer.program.values.resize(60);
    EXPECT_FALSE(render::checkProgramFits(fewer, kTalvoId, 61, error));
    EXPECT_NE(error.find("holds 60 parameters, the plug-in has 61"), std::string::npos) << error;

    // These are refused, not clamped: NaN compares false with both ends of 0..1, so a clamp has no
    // sensible value to give it.
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        render::ProgramFile odd{kTalvoId, 1, sampleProgram("x", 0.2f)};
        odd.program.values[7] = bad;
        EXPECT_FALSE(render::checkProgramFits(odd, kTalvoId, 61, error)) << bad;
        EXPECT_NE(error.find("parameter 7 holds"), std::string::npos) << error;
    }

    // The single program would fit by itself, so the message has to come from the program count.
    render::BankFile bank{kTalvoId, 1, 0, {sampleProgram("a", 0.1f)}};
    EXPECT_FALSE(render::checkBankFits(bank, kTalvoId, 61, 64, error));
    EXPECT_NE(error.find("holds 1 programs, the plug-in has 64"), std::string::npos) << error;
}

TEST(Presets, FiniteValuesOutsideTheRangeAreClampedAndListed) {
    render::ProgramFile file{kTalvoId, 1, sampleProgram("x", 0.2f)};
    const std::vector<float> before = file.program.values;
    std::string error;
    // An empty string means nothing was changed, and the next line holds it to that.
    EXPECT_EQ(render::clampValues(file), "");
    EXPECT_EQ(file.program.values, before);
    file.program.values[4] = 1.0002f;
    file.program.values[9] = -0.25f;
    // The fit check accepts finite values outside 0..1; bringing them into range is left to
    // clampValues afterwards.
    ASSERT_TRUE(render::checkProgramFits(file, kTalvoId, 61, error)) << error;
    EXPECT_EQ(render::clampValues(file), "2 values outside 0..1 clamped into it (parameter 4 "
                                         "held 1.0002, parameter 9 held -0.25)");
    EXPECT_EQ(file.program.values[4], 1.0f);
    EXPECT_EQ(file.program.values[9], 0.0f);
    for (std::size_t i = 0; i < 61; ++i) {
        if (i != 4 && i != 9) {
            EXPECT_EQ(file.program.values[i], before[i]) << i;
        }
    }

    render::BankFile bank{kTalvoId, 1, 0, {sampleProgram("a", 0.1f), sampleProgram("b", 0.3f)}};
    for (int i : {1, 2, 3, 5})
        bank.programs[1].values[std::size_t(i)] = 3.0f;
    // The text names the first three values and ends in "...", while the count and the clamping
    // cover all four.
    EXPECT_EQ(render::clampValues(bank),
              "4 values outside 0..1 clamped into it (program 1 parameter 1 held 3, program 1 "
              "parameter 2 held 3, program 1 parameter 3 held 3, ...)");
    EXPECT_EQ(bank.programs[1].values[5], 1.0f);
}

} // namespace
