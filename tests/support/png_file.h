// A PNG file read into 0x00RRGGBB pixels, rows top to bottom (libpng).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace test_support {

// Fails by returning false when the file cannot be opened or decoded; pixels, width and height are
// written only after the whole decode, so a failure leaves them as they were.
inline bool readPng(const char* path, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    // Must come before PNG_IMAGE_SIZE, which derives the buffer size from it: three bytes a pixel
    // here, as the unpacking below expects.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    pixels.resize(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint32_t(bytes[3 * i]) << 16 | std::uint32_t(bytes[3 * i + 1]) << 8 |
                    std::uint32_t(bytes[3 * i + 2]);
    return true;
}

} // namespace test_support
