/*
 * Converts rows of 0x00RRGGBB pixels to RGB bytes and hands them to libpng one at a time,
 * reporting success only if both the encoding and the closing of the file worked.
 */
#include "platform/gui/headless/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace gui {

bool writePng(const char* path, const CPixel* pixels, int width, int height) {
    if (!path || !pixels || width <= 0 || height <= 0)
        return false;
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Allocated before setjmp, since a libpng error jumps back to that call and must not skip the
    // destructor of a vector created after it.
    std::vector<png_byte> row(std::size_t(width) * 3);
    bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // No time stamp or text chunks: the same pixels give the same file.
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const CPixel* in = pixels + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                row[std::size_t(x) * 3] = png_byte(in[x] >> 16);
                row[std::size_t(x) * 3 + 1] = png_byte(in[x] >> 8);
                row[std::size_t(x) * 3 + 2] = png_byte(in[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose is evaluated first so that the file is closed after a failed encoding too; its own
    // result catches a late write error.
    return std::fclose(file) == 0 && ok;
}

} // namespace gui
