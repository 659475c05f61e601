// The art is drawn from the generator's own copy of the control table (captions, choice symbols
// and the panel under each strip frame sit at its rectangles). Both copies must agree, or the
// captions move away from the views.
#include "editor/synth_editor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

using talvo::SynthEditor;
using Kind = SynthEditor::ViewKind;

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::AboutBox:
        return "about";
    case Kind::Indicator:
        return "indicator";
    case Kind::Switch:
        return "switch";
    case Kind::Knob:
        return "knob";
    case Kind::NumberField:
        return "number";
    }
    return "?";
}

TEST(ArtLayout, GeneratorDrawsEveryViewWhereTheEditorPlacesIt) {
    std::ifstream in(TALVO_RESOURCES_DIR "/generate_bitmaps.py");
    ASSERT_TRUE(in) << "cannot read the bitmap generator";
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();

    // (row, "section", "caption", "kind", index, (l, t, r, b), bitmap or None, frames)
    const std::regex rowPattern(R"re(\((\d+), "[^"]*", "[^"]*", "(\w+)", (\d+), )re"
                                R"re(\((\d+), (\d+), (\d+), (\d+)\), (\d+|None), (\d+)\))re");
    int rows = 0;
    for (std::sregex_iterator it(source.begin(), source.end(), rowPattern), end; it != end; ++it) {
        const std::smatch& m = *it;
        const int number = std::stoi(m[1]);
        ASSERT_EQ(number, rows + 1);
        ASSERT_LE(number, SynthEditor::kViewCount);
        const SynthEditor::ControlRow& want = SynthEditor::controlTable()[number - 1];
        SCOPED_TRACE("row " + std::to_string(number));
        EXPECT_EQ(m[2].str(), kindName(want.kind));
        EXPECT_EQ(std::stoi(m[3]), want.parameter);
        EXPECT_EQ(gui::CRect(std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7])),
                  want.rect);
        EXPECT_EQ(m[8] == "None" ? 0 : std::stoi(m[8]), want.bitmapId);
        if (want.bitmapId) {
            EXPECT_EQ(std::stoi(m[9]), want.frames);
        }
        ++rows;
    }
    EXPECT_EQ(rows, SynthEditor::kViewCount);
}

} // namespace
