// The whole panel for program 0, pixel for pixel, against docs/editor.png. After a deliberate
// change of the art or the layout, regenerate the picture with
//     cmake --build --preset release --target editor_png
#include "editor_fixture.h"

#include <png.h>

#include <cstring>

using namespace editortest;

namespace {

// Reads a PNG into 0xRRGGBB pixels, the layout the frame has once its top byte is masked off. On
// failure it returns false and leaves the output arguments untouched.
bool readPng(const char* path, std::vector<gui::CPixel>& pixels, int& width, int& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    // The format must be set before the buffer is sized: PNG_IMAGE_SIZE depends on it, and libpng
    // converts to it while reading.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    pixels.resize(std::size_t(width) * std::size_t(height));
    // Three bytes make one pixel: 0x12, 0x34, 0x56 become 0x123456.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = gui::CPixel(bytes[3 * i]) << 16 | gui::CPixel(bytes[3 * i + 1]) << 8 |
                    gui::CPixel(bytes[3 * i + 2]);
    return true;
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

} // namespace
