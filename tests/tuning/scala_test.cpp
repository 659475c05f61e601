// The Scala reader against worked files, its refusals as a table, and the tables it builds
// against the frequencies the files state, computed apart from the reader in double.
#include "tests/support/tuning_files.h"
#include "tuning/scala.h"
#include "tuning/tuning_payload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace talvo {
namespace {

using namespace tuning_files;

// A table holds a float per key: within a thousandth of a cent of the exact pitch.
constexpr double kFloatCents = 0.001;

// Each line of the file exercises another rule: a byte order mark ahead of the comment, a
// blank-padded description, indented values, a bare leading point, a plus sign, a label after a
// pitch, and CR LF line ends. The note count ends the reading, so the last line would fail as a
// pitch if the reader went on to it.
TEST(ScalaReader, ReadsCommentsDescriptionCentsAndRatios) {
    Scale scale;
    std::string error;
    ASSERT_TRUE(readScale("\xEF\xBB\xBF! a file\r\n"
                          "  A scale with labels \r\n"
                          "4 notes\r\n"
                          "!\r\n"
                          "  -5.5   below\r\n"
                          ".5\r\n"
                          "3/2 fifth\r\n"
                          "+1200.000\r\n"
                          "lines after the notes are not read\n",
                          scale, error))
        << error;
    EXPECT_EQ(scale.description, "A scale with labels");
    ASSERT_EQ(scale.cents.size(), 4u);
    // -5.5, 0.5 and 1200 are exact in binary and are compared for equality. The ratio passes
    // through a logarithm, 1200 * log2(3/2) = 701.955000865, and so gets a tolerance.
    EXPECT_EQ(scale.cents[0], -5.5);
    EXPECT_EQ(scale.cents[1], 0.5);
    EXPECT_NEAR(scale.cents[2], 701.955000865, 1e-9);
    EXPECT_EQ(scale.cents[3], 1200.0);

    // The description may be blank.
    ASSERT_TRUE(readScale("\n1\n2/1", scale, error)) << error;
    // The same Scale is read into twice: the four earlier notes and the old description must be
    // replaced, not added to. The last line, 2/1, also has no line end and still counts as a note.
    EXPECT_EQ(scale.description, "");
    EXPECT_EQ(scale.cents, std::vector<double>{1200.0});
}

TEST(ScalaReader, ReadsAKeyboardMap) {
    KeyboardMap map;
    std::string error;
    ASSERT_TRUE(readKeyboardMap(kJustMap, map, error)) << error;
    EXPECT_EQ(map.size, 12);
    EXPECT_EQ(map.first, 21);
    EXPECT_EQ(map.last, 108);
    EXPECT_EQ(map.middle, 62);
    EXPECT_EQ(map.reference, 60);
    EXPECT_EQ(map.referenceHz, 261.0);
    EXPECT_EQ(map.octaveDegree, 12);
    // The x at index 6 is stored as -1. Only 11 entries are expected although the size is 12: the
    // reader keeps the entries the file has and does not pad the list.
    EXPECT_EQ(map.mapping, (std::vector<int>{0, 1, 2, 3, 4, 5, -1, 7, 8, 9, 10}));
}

// One refused file and its whole message. Both pointers are borrowed, so a text built at run time
// must live in a named string that outlasts the table. A plain C string cannot carry a zero byte,
// which is why that case stands outside the table.
struct BadFile {
    const char* text;
    const char* error;
};

TEST(ScalaReader, RefusesBadScales) {
    // 400 digits lie far beyond the largest double, about 1.8e308. The message quotes only the
    // start of such a long ratio.
    const std::string hugeRatio = "s\n1\n" + std::string(400, '9') + "/1\n";
    const BadFile cases[] = {
        {"", "line 1: the file ends before the description line"},
        {"! only a comment\n", "line 2: the file ends before the description line"},
        {"a scale\n", "line 2: the file ends before the note count"},
        {"a scale\n0\n", "line 2: the scale has no notes"},
        {"a scale\ntwelve\n", "line 2: the note count \"twelve\" is not a whole number from 0 up"},
        {"a scale\n-3\n", "line 2: the note count \"-3\" is not a whole number from 0 up"},
        {"a scale\n3\n100.0\n! a comment\n200.0\n", "line 6: the file ends after 2 of the 3 notes"},
        {"a scale\n1\n0/1\n", "line 3: the ratio \"0/1\" has a zero"},
        {"a scale\n1\n3/0\n", "line 3: the ratio \"3/0\" has a zero"},
        {"a scale\n1\n0\n", "line 3: the ratio \"0\" has a zero"},
        {"a scale\n2\n100.0\n\n", "line 4: a pitch is missing (the line is blank)"},
        {"a scale\n1\nfifth\n",
         "line 3: \"fifth\" is neither cents (with a point) nor a ratio of whole numbers"},
        {"a scale\n1\n-3/2\n",
         "line 3: \"-3/2\" is neither cents (with a point) nor a ratio of whole numbers"},
        {"a scale\n1\n1.2.3\n", "line 3: \"1.2.3\" is not a number of cents"},
        {"a scale\n1\n1e999.0\n", "line 3: \"1e999.0\" is not a number of cents"},
        {"a scale\n1\ninf.\n", "line 3: \"inf.\" is not a number of cents"},
        {"a scale\n1\n1200,0\n",
         "line 3: \"1200,0\" is neither cents (with a point) nor a ratio of whole numbers"},
        {hugeRatio.c_str(), "line 3: the ratio \"999999999999999999999999...\" is too large"},
    };
    for (const BadFile& c : cases) {
        Scale scale;
        // Most rows get past their description before they fail, so finding "kept" afterwards
        // shows that the reader writes to its output only once the whole file is accepted.
        scale.description = "kept";
        std::string error;
        EXPECT_FALSE(readScale(c.text, scale, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(scale.description, "kept") << c.text;
    }
    Scale scale;
    std::string error;
    // The length is given because a C string would stop at the zero. 8 + 2 + 3 characters come
    // before it, so 14 takes in the zero byte and leaves out the last line end.
    EXPECT_FALSE(readScale(std::string("a scale\n1\n2/1\0\n", 14), scale, error));
    EXPECT_EQ(error, "line 3: a zero byte: this is not a text file");
}

TEST(ScalaReader, RefusesBadKeyboardMaps) {
    const std::string header = "12\n0\n127\n60\n69\n440.0\n12\n";
    const std::string tooLong = header + "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
    const std::string badEntry = header + "0\ny\n";
    const BadFile cases[] = {
        {"", "line 1: the file ends before the map size"},
        {"twelve\n", "line 1: the map size \"twelve\" is not a whole number from 0 to 65536"},
        {"12\n0\n", "line 3: the file ends before the last note"},
        {"12\n200\n", "line 2: the first note \"200\" is not a whole number from 0 to 127"},
        {"12\n100\n20\n60\n69\n440.0\n12\n",
         "line 5: the first note 100 lies above the last note 20"},
        {"0\n0\n127\n60\n69\n", "line 6: the file ends before the reference frequency"},
        {"0\n0\n127\n60\n69\n0\n0\n",
         "line 6: the reference frequency \"0\" is not a number of Hz above 0"},
        {"0\n0\n127\n60\n69\n-440.0\n0\n",
         "line 6: the reference frequency \"-440.0\" is not a number of Hz above 0"},
        {"0\n0\n127\n60\n69\nA4\n0\n",
         "line 6: the reference frequency \"A4\" is not a number of Hz above 0"},
        {"0\n0\n127\n60\n69\n440.0\n", "line 7: the file ends before the octave degree"},
        {"0\n0\n127\n60\n69\n440.0\noctave\n",
         "line 7: the octave degree \"octave\" is not a whole number from 0 up"},
        {"0\n0\n127\n60\n69\n440.0\n0\n0\n",
         "line 8: the map has 0 keys; this entry lies past its size"},
        {tooLong.c_str(), "line 20: the map has 12 keys; this entry lies past its size"},
        {badEntry.c_str(), "line 9: the map entry \"y\" is neither a scale degree from 0 up nor x"},
    };
    for (const BadFile& c : cases) {
        KeyboardMap map;
        // No row uses 33 as its middle note, and several rows have a valid 60 there before their
        // fault, so a partly read map would show.
        map.middle = 33;
        std::string error;
        EXPECT_FALSE(readKeyboardMap(c.text, map, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(map.middle, 33) << c.text;
    }
}

TEST(TuningTable, ATwelveToneScaleOnTheStandardMapIsTheEqualTemperament) {
    TuningTable table;
    // A wrong value is planted first, so a compile that returns true without filling the table
    // cannot pass. The comparison is by bytes: a difference in the last bit of one float fails.
    table.pitch[5] = 1.0f;
    std::string error;
    ASSERT_TRUE(compileTuning(kTwelveTone, {}, table, error)) << error;
    EXPECT_EQ(std::memcmp(table.pitch, kEqualTemperament.pitch, sizeof table.pitch), 0);
    EXPECT_EQ(std::memcmp(table.mapped, kEqualTemperament.mapped, sizeof table.mapped), 0);
    // The same as a map, written out.
    ASSERT_TRUE(compileTuning(kTwelveTone, "0\n0\n127\n60\n69\n440.000\n12\n", table, error))
        << error;
    EXPECT_EQ(std::memcmp(table.pitch, kEqualTemperament.pitch, sizeof table.pitch), 0);
}

TEST(TuningTable, NineteenToneEqualFromA440) {
    TuningTable table;
    std::string error;
    ASSERT_TRUE(compileTuning(equalScale(19), {}, table, error)) << error;
    for (int key = 0; key < TuningTable::kNotes; ++key) {
        EXPECT_TRUE(table.mapped[key]) << key;
        // Without a map each key is one scale step from key 69, so an octave takes 19 keys: key 88
        // is 440 * 2^(19/19) = 880 Hz.
        const double hz = 440.0 * std::pow(2.0, (key - 69) / 19.0);
        EXPECT_NEAR(table.pitch[key], pitchOf(hz), kFloatCents) << key;
    }
}

TEST(TuningTable, JustIntonationThroughAKeyboardMap) {
    TuningTable table;
    std::string error;
    ASSERT_TRUE(compileTuning(kJust, kJustMap, table, error)) << error;
    int mapped = 0;
    for (int key = 0; key < TuningTable::kNotes; ++key) {
        int octave = 0;
        const bool expected = justDegree(key, octave) >= 0;
        EXPECT_EQ(table.mapped[key], expected) << key;
        // The expectation above does not stop the test. A key that is unmapped on either side has
        // no pitch worth comparing, so a mismatch is reported once.
        if (!expected || !table.mapped[key])
            continue;
        ++mapped;
        EXPECT_NEAR(table.pitch[key], pitchOf(justHz(key)), kFloatCents) << key;
    }
    // Keeps the loop from passing with hardly a pitch compared; the map's range, 21 to 108, has 88
    // keys.
    EXPECT_GT(mapped, 70);
    EXPECT_NEAR(table.pitch[60], pitchOf(261.0), kFloatCents);
}

TEST(TuningTable, RefusesAMapThatLeavesItsReferenceUnmapped) {
    // The reference is key 66 and the middle is 60, so its entry is index 6, the x. With no degree
    // there, 440 Hz has nothing to fix. The message's prefix tells which of the two texts is at
    // fault, and the planted 7 shows that a refusal leaves the table as it was.
    TuningTable table = kEqualTemperament;
    table.pitch[1] = 7.0f;
    std::string error;
    EXPECT_FALSE(
        compileTuning(kJust, "12\n0\n127\n60\n66\n440.0\n12\n0\n1\n2\n3\n4\n5\nx\n", table, error));
    EXPECT_EQ(error, "the keyboard map: line 5: the map leaves its reference note 66 unmapped");
    EXPECT_EQ(table.pitch[1], 7.0f);
}

TEST(TuningTable, FarPitchesAreHeldWithinTheLimit) {
    TuningTable table;
    std::string error;
    // One step is 90000 cents, so key 0 would lie at 6900 - 69 * 90000 = -6203100 and key 127 at
    // 5226900. Both are held at the limit, while the reference key keeps its exact 6900.
    ASSERT_TRUE(compileTuning("wide\n1\n90000.0\n", {}, table, error)) << error;
    EXPECT_EQ(table.pitch[0], -TuningTable::kPitchLimit);
    EXPECT_EQ(table.pitch[69], 6900.0f);
    EXPECT_EQ(table.pitch[127], TuningTable::kPitchLimit);
}

TEST(TuningPayload, CarriesScaleAndMapAndRefusesWhatIsTooLong) {
    TuningTable table;
    std::string error;
    const std::string payload = tuningPayload(kJust, kJustMap);
    ASSERT_TRUE(compileTuningPayload(payload.data(), payload.size(), table, error)) << error;
    // Key 68 is six above the middle note 62, the map's x, so this fails if only the scale came
    // through.
    EXPECT_FALSE(table.mapped[68]);
    EXPECT_NEAR(table.pitch[60], pitchOf(261.0), kFloatCents);

    // No payload at all is valid and means equal temperament. The table still holds the just
    // tuning here, so it has to be rewritten.
    ASSERT_TRUE(compileTuningPayload(nullptr, 0, table, error));
    EXPECT_EQ(std::memcmp(table.pitch, kEqualTemperament.pitch, sizeof table.pitch), 0);

    const std::string scaleOnly = tuningPayload(equalScale(19), "");
    EXPECT_EQ(scaleOnly.find('\0'), std::string::npos);
    ASSERT_TRUE(compileTuningPayload(scaleOnly.data(), scaleOnly.size(), table, error));

    // The first zero byte parts scale from map. A second one stays in the map's text, so the error
    // must name the map.
    const std::string twoZeros = tuningPayload(kJust, kJustMap) + std::string(1, '\0');
    EXPECT_FALSE(compileTuningPayload(twoZeros.data(), twoZeros.size(), table, error));
    EXPECT_EQ(error.rfind("the keyboard map: line ", 0), 0u) << error;

    const std::string tooLong(kMaxTuningBytes + 1, '!');
    EXPECT_FALSE(compileTuningPayload(tooLong.data(), tooLong.size(), table, error));
    // A null pointer is accepted only with size 0; with a size it must be refused before it is
    // read.
    EXPECT_FALSE(compileTuningPayload(nullptr, 10, table, error));
}

} // namespace
} // namespace talvo
