// The user's editor settings file: what its texts choose, and the file's round trip through a
// private XDG_CONFIG_HOME (the temporary file renamed away, a damaged file ignored).
#include "editor/editor_settings.h"
#include "tests/support/private_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using talvo::parseEditorScale;

TEST(EditorSettings, TextsChooseAStepOrNone) {
    const struct {
        const char* text;
        int scale;
    } cases[] = {
        {"scale=150\n", 150},
        {"scale=175", 150 + 25}, // no newline at the end
        {"scale=125\r\n", 125},  // written on Windows
        {"# mine\nscale=200\nx=1\n", 200},
        {"scale=100\nscale=175\n", 175}, // the last line wins
        {"", 0},
        {"scale=\n", 0},
        {"scale=140\n", 0}, // not a step
        {"scale=1500\n", 0},
        {"scale=-150\n", 0},
        {"scale=150x\n", 0},
        {"scale = 150\n", 0},
        {" scale=150\n", 0},
        {"scale=150\nscale=abc\n", 0}, // a damaged last line: none, not the one before
        {"\xff\xfe\x00\x01garbage", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseEditorScale(c.text, std::strlen(c.text)), c.scale) << '"' << c.text << '"';
    const char embeddedNul[] = "scale=1\0"
                               "50\n";
    EXPECT_EQ(parseEditorScale(embeddedNul, sizeof embeddedNul - 1), 0);
}

TEST(EditorSettings, WrittenThroughARenameAndReadBack) {
    test_support::PrivateConfigHome config;
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(talvo::readUserScale(), 0); // no file yet
    EXPECT_EQ(talvo::editorSettingsPath(), config.settingsPath());
    ASSERT_TRUE(talvo::writeUserScale(175));
    EXPECT_EQ(config.settings(), "scale=175\n");
    EXPECT_FALSE(std::filesystem::exists(config.settingsPath() + ".tmp"));
    EXPECT_EQ(talvo::readUserScale(), 175);
    EXPECT_FALSE(talvo::writeUserScale(130)); // not a step: the file stays
    EXPECT_EQ(talvo::readUserScale(), 175);

    // Damaged: ignored. Too long to be ours: ignored too.
    std::ofstream(config.settingsPath(), std::ios::binary) << "scale=17";
    EXPECT_EQ(talvo::readUserScale(), 0);
    std::ofstream(config.settingsPath(), std::ios::binary)
        << std::string(8192, '\n') << "scale=150\n";
    EXPECT_EQ(talvo::readUserScale(), 0);
    // A directory where the file should be: nothing read, nothing written, no crash.
    std::filesystem::remove(config.settingsPath());
    std::filesystem::create_directory(config.settingsPath());
    EXPECT_EQ(talvo::readUserScale(), 0);
    EXPECT_FALSE(talvo::writeUserScale(150));
}

} // namespace
