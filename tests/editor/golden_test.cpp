// The whole panel for program 0, pixel for pixel, against docs/editor.png and, at 200 %,
// docs/editor@2x.png. After a deliberate change of the art or the layout, regenerate the pictures
// with
//     cmake --build --preset release --target editor_png
#include "editor_fixture.h"
#include "tests/support/picture_checks.h"
#include "tests/support/png_file.h"

using namespace editortest;

namespace {

bool readPng(const char* path, std::vector<gui::CPixel>& pixels, int& width, int& height) {
    return test_support::readPng(path, pixels, width, height);
}

// The size is asserted first, because the loop below indexes both pictures with the golden width
// and height.
TEST_F(EditorTest, ProgramZeroPanelMatchesTheCommittedPicture) {
    std::vector<gui::CPixel> golden;
    int width = 0, height = 0;
    ASSERT_TRUE(readPng(TALVO_EDITOR_GOLDEN, golden, width, height)) << TALVO_EDITOR_GOLDEN;
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 580);

    ASSERT_TRUE(session->selectProgram(0));
    ASSERT_TRUE(session->openEditor());
    int differing = 0;
    gui::CRect box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((frame()->getPixel(x, y) & 0xffffff) != golden[std::size_t(y * width + x)]) {
                // Counts on instead of stopping, so that a failure reports one box around all
                // differences.
                ++differing;
                box = box.unite(gui::CRect(x, y, x + 1, y + 1));
            }
    EXPECT_EQ(differing, 0) << "pixels differ within " << box.left << "," << box.top << " .. "
                            << box.right << "," << box.bottom
                            << "; regenerate with the editor_png target if the change is meant";
}

// At 200 % the panel is the committed 2x picture, pixel for pixel, and that picture averaged
// down by 2 x 2 blocks is the 100 % one within what redrawn text and anti-aliased edges differ
// by. (Measured: a mean of 1.9 of 255 per channel, 97.8 % of pixels within 32 on every channel;
// a picture shifted by one pixel or a bitmap drawn at the wrong size is far outside either.)
TEST_F(EditorTest, ProgramZeroPanelAt200PercentMatchesItsPictureAndTheHalfSizeOne) {
    std::vector<gui::CPixel> golden, small;
    int width = 0, height = 0, smallWidth = 0, smallHeight = 0;
    ASSERT_TRUE(readPng(TALVO_EDITOR_GOLDEN_2X, golden, width, height)) << TALVO_EDITOR_GOLDEN_2X;
    ASSERT_TRUE(readPng(TALVO_EDITOR_GOLDEN, small, smallWidth, smallHeight));
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 1160);

    editor()->setScalePercent(200);
    ASSERT_TRUE(session->selectProgram(0));
    ASSERT_TRUE(session->openEditor());
    ASSERT_EQ(frame()->getSurfaceWidth(), 1280);
    ASSERT_EQ(frame()->getSurfaceHeight(), 1160);
    const gui::CPixel* surface = frame()->getSurface();
    int differing = 0;
    for (std::size_t i = 0; i < golden.size(); ++i)
        differing += (surface[i] & 0xffffff) != golden[i];
    EXPECT_EQ(differing, 0) << "regenerate with the editor_png target if the change is meant";

    const test_support::HalfSizeDifference d =
        test_support::halfSizeDifference(surface, 1280, small.data(), smallWidth, smallHeight);
    EXPECT_LT(d.meanAbsolute, 3.0);
    EXPECT_GT(d.shareNear, 0.96);
}

} // namespace
