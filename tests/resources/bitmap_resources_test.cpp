// The embedded editor bitmaps: every catalogue id is there as a well-formed Windows bitmap of
// the right size and depth, its strips sit seamlessly on the background under their views,
// knob pointers sweep from anticlockwise to clockwise, and the Windows resource script names
// the same files as the list the embedded table is built from.

#include "platform/gui/cbitmap.h"
#include "resources/bitmaps.h"
#include "tests/support/bitmap_lookup_checks.h"
#include "tests/support/picture_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives most tests below: each walks this table, fetches the bytes by id through load(), has
// Bitmap parse them, and stops on a non-empty error() before reading pixels. Frames are stacked
// vertically, so height covers the whole strip and one frame is height / frames tall: bitmap 184
// gives 960 / 32 = 30 rows, bitmap 183 gives 78 / 2 = 39. The tests also tell strips apart by
// width, 40 for knobs and 52 for indicators, so a new entry has to respect those sizes.
struct CatalogueEntry {
    int id;
    int width;
    int height;
    int frames;
    int bitsPerPixel;
};

// The 47 bitmaps: 178 and 181 in 24 bits, all strips 8 bits with a palette.
const CatalogueEntry kCatalogue[] = {
    {178, 640, 580, 1, 24}, {181, 280, 210, 1, 24}, {183, 52, 78, 2, 8},     {184, 40, 960, 32, 8},
    {185, 52, 78, 2, 8},    {186, 40, 960, 32, 8},  {187, 40, 960, 32, 8},   {189, 40, 60, 2, 8},
    {190, 40, 960, 32, 8},  {191, 40, 960, 32, 8},  {192, 40, 3000, 100, 8}, {193, 52, 78, 2, 8},
    {197, 52, 78, 2, 8},    {198, 52, 78, 2, 8},    {199, 52, 78, 2, 8},     {200, 52, 78, 2, 8},
    {201, 40, 960, 32, 8},  {202, 40, 960, 32, 8},  {203, 40, 960, 32, 8},   {204, 40, 960, 32, 8},
    {205, 52, 78, 2, 8},    {207, 40, 150, 5, 8},   {208, 40, 960, 32, 8},   {209, 40, 960, 32, 8},
    {210, 40, 960, 32, 8},  {211, 40, 60, 2, 8},    {212, 40, 60, 2, 8},     {213, 40, 60, 2, 8},
    {214, 40, 960, 32, 8},  {215, 40, 960, 32, 8},  {216, 40, 960, 32, 8},   {217, 40, 960, 32, 8},
    {218, 40, 90, 3, 8},    {219, 40, 960, 32, 8},  {220, 40, 960, 32, 8},   {221, 40, 960, 32, 8},
    {222, 40, 960, 32, 8},  {223, 40, 960, 32, 8},  {224, 40, 960, 32, 8},   {225, 40, 960, 32, 8},
    {226, 40, 1500, 50, 8}, {227, 40, 960, 32, 8},  {228, 40, 960, 32, 8},   {229, 40, 1500, 50, 8},
    {230, 40, 960, 32, 8},  {231, 40, 960, 32, 8},  {232, 40, 1500, 50, 8},
};

// left and top place the upper left corner of a frame on the background, bitmap 178. Several views
// may share one strip, as the four with bitmap 209 do, and each place is checked separately
// because the panel beneath can differ.
struct View {
    int bitmap;
    int left;
    int top;
    bool knob; // else an indicator
};

// Every view of the panel that shows a strip, at its place in frame pixels.
const View kViews[] = {
    {183, 8, 417, false},   {209, 588, 253, true},  {209, 588, 309, true},  {209, 588, 365, true},
    {209, 588, 421, true},  {210, 518, 253, true},  {210, 518, 309, true},  {210, 518, 365, true},
    {210, 518, 421, true},  {202, 224, 169, true},  {203, 280, 169, true},  {204, 336, 169, true},
    {201, 392, 169, true},  {197, 218, 221, false}, {198, 274, 221, false}, {199, 330, 221, false},
    {200, 386, 221, false}, {186, 588, 43, true},   {189, 462, 43, true},   {192, 462, 99, true},
    {191, 462, 155, true},  {187, 518, 43, true},   {190, 518, 99, true},   {193, 512, 151, false},
    {207, 238, 323, true},  {208, 308, 323, true},  {205, 372, 319, false}, {207, 238, 421, true},
    {208, 308, 421, true},  {205, 372, 417, false}, {184, 154, 421, true},  {185, 78, 417, false},
    {211, 14, 43, true},    {226, 14, 155, true},   {225, 14, 211, true},   {214, 14, 267, true},
    {224, 14, 323, true},   {212, 84, 43, true},    {229, 84, 155, true},   {228, 84, 211, true},
    {215, 84, 267, true},   {227, 84, 323, true},   {213, 154, 43, true},   {232, 154, 155, true},
    {231, 154, 211, true},  {216, 154, 267, true},  {230, 154, 323, true},  {219, 182, 519, true},
    {221, 266, 519, true},  {222, 322, 519, true},  {223, 378, 519, true},  {220, 434, 519, true},
    {218, 518, 519, true},  {217, 574, 519, true},
};

// Assembles a little-endian value byte by byte, so the odd offsets in a bitmap header need no
// alignment. The casts come before the shifts because a top byte of 0x80 or more would not fit a
// signed int once shifted by 24.
std::uint32_t readU32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t readU16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct Rgb {
    int r, g, b;
    // Exact comparison without tolerance, so a border pixel that is off by one level counts as a
    // mismatch.
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A parsed, checked, uncompressed bottom-up bitmap.
class Bitmap {
public:
    // Parses the bytes; on a malformed file, error() says what is wrong.
    Bitmap(const unsigned char* data, std::size_t size) : data_(data), size_(size) { parse(); }

    // Empty means the file passed every check. On failure, width() and the others may still hold
    // values from the rejected header, so callers test this first.
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int bitsPerPixel() const { return bits_; }

    // Pixel at (x, y), y counted from the top row.
    Rgb pixel(int x, int y) const {
        // Rows are stored bottom row first, hence the flip: in a strip 78 high, y = 0 reads stored
        // row 77. There is no bounds check, so x and y must lie inside the bitmap and error() must
        // be empty.
        const unsigned char* row = data_ + pixelOffset_ + std::size_t(height_ - 1 - y) * stride_;
        if (bits_ == 24) {
            const unsigned char* p = row + 3 * x;
            // Pixels and palette entries both store blue first, so the bytes are picked in
            // reverse.
            return {p[2], p[1], p[0]};
        }
        const unsigned char* entry = data_ + paletteOffset_ + 4 * std::size_t(row[x]);
        return {entry[2], entry[1], entry[0]};
    }

private:
    // The order of the checks matters, as each one makes the reads after it valid. The first
    // failure sets error_ and returns, leaving the later fields at zero.
    void parse() {
        // 54 is the 14-byte file header plus the 40-byte info header, so this one test covers
        // every header read below. It comes first in the condition, so no byte is touched when the
        // size is 0.
        if (size_ < 54 || data_[0] != 'B' || data_[1] != 'M') {
            error_ = "no BM file header";
            return;
        }
        if (readU32(data_ + 2) != size_) {
            error_ = "file size field disagrees with the resource size";
            return;
        }
        pixelOffset_ = readU32(data_ + 10);
        const std::uint32_t infoSize = readU32(data_ + 14);
        // The signed conversion turns a top-down bitmap, which is marked by a negative height,
        // into a value that the size check below rejects. That lets pixel() assume bottom-up rows.
        width_ = static_cast<std::int32_t>(readU32(data_ + 18));
        height_ = static_cast<std::int32_t>(readU32(data_ + 22));
        const int planes = readU16(data_ + 26);
        bits_ = readU16(data_ + 28);
        const std::uint32_t compression = readU32(data_ + 30);
        std::uint32_t colours = readU32(data_ + 46);
        if (infoSize != 40 || planes != 1 || compression != 0) {
            error_ = "not a plain BITMAPINFOHEADER bitmap";
            return;
        }
        if (width_ <= 0 || height_ <= 0 || (bits_ != 8 && bits_ != 24)) {
            error_ = "unexpected size or depth";
            return;
        }
        paletteOffset_ = 14 + infoSize;
        if (bits_ == 8) {
            // A zero count in the header stands for the full palette of an 8-bit bitmap.
            if (colours == 0) {
                colours = 256;
            }
            // Entries take 4 bytes each, so a full palette ends at 54 + 4 * 256 = 1078 and the
            // pixels may not start earlier. Testing the count first also keeps 4 * colours from
            // wrapping around.
            if (colours > 256 || paletteOffset_ + 4 * colours > pixelOffset_) {
                error_ = "palette does not fit before the pixels";
                return;
            }
            colours_ = colours;
        }
        // Rows are padded to a multiple of 4 bytes. A row 50 pixels wide at 8 bits would take (50
        // + 3) & ~3 = 52 bytes; at 24 bits, 640 pixels take 1920 and need no padding.
        stride_ = (std::size_t(width_) * bits_ / 8 + 3) & ~std::size_t(3);
        // The offset is compared with the size first because the subtraction is unsigned and would
        // wrap to a huge number if the pixels began past the end.
        if (pixelOffset_ > size_ || size_ - pixelOffset_ < stride_ * std::size_t(height_)) {
            error_ = "pixel rows run past the end";
            return;
        }
        // Checking each index here lets pixel() look up the palette without a test of its own.
        // Padding bytes are not looked at.
        if (bits_ == 8) {
            for (int y = 0; y < height_; ++y) {
                const unsigned char* row = data_ + pixelOffset_ + std::size_t(y) * stride_;
                for (int x = 0; x < width_; ++x) {
                    if (row[x] >= colours_) {
                        error_ = "pixel index beyond the palette";
                        return;
                    }
                }
            }
        }
    }

    // Borrowed, not copied: the bytes must outlive this object.
    const unsigned char* data_;
    std::size_t size_;
    std::string error_;
    std::size_t pixelOffset_ = 0;
    std::size_t paletteOffset_ = 0;
    std::size_t stride_ = 0;
    std::uint32_t colours_ = 0;
    int width_ = 0;
    int height_ = 0;
    int bits_ = 0;
};

Bitmap load(int id) {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    EXPECT_TRUE(talvo::findBitmapResource(id, &data, &size)) << "bitmap " << id;
    if (data == nullptr) {
        // Static, so the pointer kept by the returned Bitmap stays valid after the function
        // returns.
        static const unsigned char empty[1] = {0};
        return Bitmap(empty, 0);
    }
    return Bitmap(data, size);
}

// Returns a reference into the table itself. Each bitmap named in kViews needs an entry there,
// otherwise the throw fails the test.
const CatalogueEntry& entryFor(int id) {
    for (const CatalogueEntry& e : kCatalogue) {
        if (e.id == id) {
            return e;
        }
    }
    throw std::logic_error("no such bitmap");
}

TEST(BitmapResources, EveryCatalogueIdIsAWellFormedBitmapOfItsSizeAndDepth) {
    for (const CatalogueEntry& e : kCatalogue) {
        SCOPED_TRACE("bitmap " + std::to_string(e.id));
        const Bitmap bmp = load(e.id);
        ASSERT_EQ(bmp.error(), "");
        EXPECT_EQ(bmp.width(), e.width);
        EXPECT_EQ(bmp.height(), e.height);
        EXPECT_EQ(bmp.bitsPerPixel(), e.bitsPerPixel);
    }
}

// The widget layer loads the bitmaps through the same lookup; it must read them as they are.
TEST(BitmapResources, WidgetLayerLoadsEveryBitmapWithTheSamePixels) {
    // The loader is shared by the whole class and has to be set before the first CBitmap is built
    // from an id. It is cleared again at the end of the test.
    gui::CBitmap::setResourceLoader(&talvo::findBitmapResource);
    for (const CatalogueEntry& e : kCatalogue) {
        SCOPED_TRACE("bitmap " + std::to_string(e.id));
        const Bitmap reference = load(e.id);
        ASSERT_EQ(reference.error(), "");
        gui::CBitmap* bitmap = new gui::CBitmap(e.id);
        ASSERT_TRUE(bitmap->isLoaded());
        EXPECT_EQ(bitmap->getWidth(), e.width);
        EXPECT_EQ(bitmap->getHeight(), e.height);
        int mismatches = 0;
        // Samples every 7th row and 3rd column to keep the test quick. As 7 shares no factor with
        // the frame heights 30 and 39, successive frames are sampled at different rows.
        for (int y = 0; y < e.height; y += 7) {
            for (int x = 0; x < e.width; x += 3) {
                const Rgb p = reference.pixel(x, y);
                const gui::CPixel expected =
                    gui::CPixel(p.r) << 16 | gui::CPixel(p.g) << 8 | gui::CPixel(p.b);
                // The top byte is masked off, so only red, green and blue are compared.
                // Differences are counted so that a bad bitmap gives one failure instead of
                // thousands.
                mismatches += (bitmap->getPixels()[y * e.width + x] & 0xffffff) != expected;
            }
        }
        EXPECT_EQ(mismatches, 0);
        bitmap->forget();
    }
    gui::CBitmap::setResourceLoader(nullptr);
}

// The 2x set: each bitmap at twice its size (the widget layer decodes the PNG form), and each,
// averaged down by 2 x 2 blocks, the 100 % bitmap within what redrawn text and anti-aliasing
// differ by (measured: a mean of at most 3.2 of 255 per channel, for the about box,
// which is mostly text; at least 96 % of pixels within 32 on every channel).
TEST(BitmapResources, EveryBitmapHasA2xFormThatAveragesDownToIt) {
    gui::CBitmap::setResourceLoader(&talvo::findBitmapResource);
    for (const CatalogueEntry& e : kCatalogue) {
        SCOPED_TRACE("bitmap " + std::to_string(e.id));
        gui::CBitmap* small = new gui::CBitmap(e.id);
        gui::CBitmap* big = new gui::CBitmap(gui::CBitmap::kHighDensityIdOffset + e.id);
        ASSERT_TRUE(big->isLoaded());
        EXPECT_EQ(big->getWidth(), 2 * e.width);
        ASSERT_EQ(big->getHeight(), 2 * e.height);
        const test_support::HalfSizeDifference d = test_support::halfSizeDifference(
            big->getPixels(), big->getWidth(), small->getPixels(), e.width, e.height);
        EXPECT_LT(d.meanAbsolute, 4.0);
        EXPECT_GT(d.shareNear, 0.95);
        small->forget();
        big->forget();
    }
    gui::CBitmap::setResourceLoader(nullptr);
}

TEST(BitmapResources, UnknownIdsAndMissingOutputsAnswerFalseAndTouchNothing) {
    // Covers each gap between 178 and 232, the neighbours 177 and 233, zero, a negative id, and
    // 65536, which would become 0 if cut to 16 bits.
    test_support::expectLookupRefusesUnknownIdsAndMissingOutputs(
        {0, -1, 177, 179, 180, 182, 188, 194, 195, 196, 206, 233, 65536});
}

// Frames are blitted opaque: the border of every frame must be the panel under the view, or
// the view shows as a patch on the panel.
TEST(BitmapResources, EveryFrameBorderMatchesTheBackgroundUnderItsView) {
    const Bitmap background = load(178);
    ASSERT_EQ(background.error(), "");
    for (const View& view : kViews) {
        const CatalogueEntry& e = entryFor(view.bitmap);
        const Bitmap strip = load(view.bitmap);
        ASSERT_EQ(strip.error(), "");
        const int frameHeight = e.height / e.frames;
        for (int f = 0; f < e.frames; ++f) {
            int mismatches = 0;
            for (int x = 0; x < e.width; ++x) {
                // Top and bottom rows here, left and right columns below. The corners are counted
                // twice, which does no harm since the expected count is zero.
                for (int y : {0, frameHeight - 1}) {
                    // The strip row moves with the frame while the background row does not: for
                    // bitmap 183 at 8, 417, the top of frame 1 is strip row 39, compared with
                    // background row 417.
                    mismatches += !(strip.pixel(x, f * frameHeight + y) ==
                                    background.pixel(view.left + x, view.top + y));
                }
            }
            for (int y = 0; y < frameHeight; ++y) {
                for (int x : {0, e.width - 1}) {
                    mismatches += !(strip.pixel(x, f * frameHeight + y) ==
                                    background.pixel(view.left + x, view.top + y));
                }
            }
            EXPECT_EQ(mismatches, 0) << "bitmap " << view.bitmap << " frame " << f << " at "
                                     << view.left << ", " << view.top;
        }
    }
}

// The pointer is the only light part of the knob body (radius 11 around the frame's centre);
// its centre of mass gives its angle, 0 degrees straight up, clockwise positive.
double pointerAngle(const Bitmap& strip, int frame) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The half pixel measures from pixel centres, so the offsets are symmetric about the
            // frame's centre at 20, 15.
            const double dx = x + 0.5 - 20.0, dy = y + 0.5 - 15.0;
            if (dx * dx + dy * dy > 10.5 * 10.5) {
                continue;
            }
            // Above the knob's own greys only; weighted, so that the anti-aliased edge of the
            // pointer counts about as much as it is covered.
            const Rgb p = strip.pixel(x, frame * 30 + y);
            // Taking the smaller of red and green means a pixel must be light in both to count. A
            // pixel with r 200 and g 180 weighs 80, while one with r 200 and g 60 is skipped.
            const double w = std::min(p.r, p.g) - 100.0;
            if (w > 0) {
                sx += w * dx;
                sy += w * dy;
                n += w;
            }
        }
    }
    if (n == 0) {
        return NAN;
    }
    // The arguments are swapped and y negated to measure from straight up with y growing
    // downwards. A centre of mass at (5, 0) gives 90 degrees and one at (-5, 5) gives -135.
    // Results jump from 180 to -180 straight down, so a sweep must not cross that point.
    return std::atan2(sx / n, -sy / n) * 180.0 / M_PI;
}

TEST(BitmapResources, KnobPointersSweepEvenlyFromAnticlockwiseToClockwise) {
    for (const CatalogueEntry& e : kCatalogue) {
        if (e.width != 40) {
            continue;
        }
        SCOPED_TRACE("bitmap " + std::to_string(e.id));
        const Bitmap strip = load(e.id);
        ASSERT_EQ(strip.error(), "");
        std::vector<double> angles;
        for (int f = 0; f < e.frames; ++f) {
            angles.push_back(pointerAngle(strip, f));
            ASSERT_FALSE(std::isnan(angles.back())) << "no pointer in frame " << f;
        }
        EXPECT_LT(angles.front(), -30.0);
        EXPECT_GT(angles.back(), 30.0);
        // There is one step fewer than there are frames: a sweep from -135 to 135 over 32 frames
        // gives 270 / 31, about 8.7 degrees. No entry has a single 40-wide frame, so the divisor
        // is at least 1.
        const double step = (angles.back() - angles.front()) / (e.frames - 1);
        for (int f = 1; f < e.frames; ++f) {
            EXPECT_NEAR(angles[f] - angles[f - 1], step, 3.0) << "frame " << f;
        }
        // Strips with 2, 3 or 5 positions are held only to the 30-degree limits above.
        if (e.frames >= 32) {
            // The continuous knobs turn through most of the circle.
            EXPECT_LT(angles.front(), -120.0);
            EXPECT_GT(angles.back(), 120.0);
        }
    }
}

TEST(BitmapResources, IndicatorsShowADarkFaceThenTheSameFaceLitRed) {
    for (const CatalogueEntry& e : kCatalogue) {
        if (e.width != 52) {
            continue;
        }
        SCOPED_TRACE("bitmap " + std::to_string(e.id));
        const Bitmap strip = load(e.id);
        ASSERT_EQ(strip.error(), "");
        // The middle of the switch area, 14..39 x 12..27 inside each 39-pixel frame.
        const Rgb dark = strip.pixel(26, 20);
        // Skips the 39 rows of the first frame to reach the same spot in the second.
        const Rgb lit = strip.pixel(26, 39 + 20);
        EXPECT_LT(dark.r + dark.g + dark.b, 200);
        EXPECT_GT(lit.r, 200);
        // A high red value alone would also let white through; the lead of 80 over green and blue
        // makes the face truly red.
        EXPECT_GT(lit.r, lit.g + 80);
        EXPECT_GT(lit.r, lit.b + 80);
    }
}

TEST(BitmapResources, AboutBoxLeavesALightBandForTheVersionLine) {
    const Bitmap about = load(181);
    ASSERT_EQ(about.error(), "");
    // The editor writes "Version 0.15" in black across rows 120..134, centred.
    for (int y = 120; y < 135; ++y) {
        for (int x = 40; x < 240; ++x) {
            const Rgb p = about.pixel(x, y);
            // The brightness weights add up to 1000, so the limit of 180 is scaled by 1000 and the
            // sum stays in integers. A grey of 190 gives 190000 and passes.
            ASSERT_GT(p.r * 299 + p.g * 587 + p.b * 114, 180 * 1000) << x << ", " << y;
        }
    }
}

// Reads lines of the form id, keyword, file, or just id and file when the keyword is empty. A file
// that cannot be opened fails the check and yields an empty map.
std::map<int, std::string> readPairs(const std::string& path, const std::string& keyword) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::map<int, std::string> pairs;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int id = 0;
        std::string word, file;
        // Skips blank lines, comments and anything else that does not begin with a number.
        if (!(fields >> id)) {
            continue;
        }
        if (!keyword.empty() && !(fields >> word && word == keyword)) {
            continue;
        }
        // Reading stops at whitespace, so file names must not contain spaces.
        fields >> file;
        if (file.size() >= 2 && file.front() == '"' && file.back() == '"') {
            file = file.substr(1, file.size() - 2);
        }
        // emplace keeps the first entry for a repeated id and reports false, so a duplicate fails
        // here instead of silently replacing the earlier file.
        EXPECT_TRUE(pairs.emplace(id, file).second) << "id " << id << " twice in " << path;
    }
    return pairs;
}

TEST(BitmapResources, WindowsResourceScriptNamesTheSameFilesAsTheList) {
    const std::string dir = TALVO_RESOURCES_DIR;
    const std::map<int, std::string> listed = readPairs(dir + "/bitmaps.list", "");
    std::map<int, std::string> scripted = readPairs(dir + "/talvo.rc", "BITMAP");
    // The 2x set is PNG data, which a BITMAP resource cannot hold.
    const std::map<int, std::string> highDensity = readPairs(dir + "/talvo.rc", "RCDATA");
    scripted.insert(highDensity.begin(), highDensity.end());
    EXPECT_EQ(listed.size(), 2u * 47u);
    EXPECT_EQ(listed, scripted);
    for (const CatalogueEntry& e : kCatalogue) {
        EXPECT_EQ(listed.count(e.id), 1u) << e.id;
        EXPECT_EQ(highDensity.count(1000 + e.id), 1u) << e.id;
    }
}

} // namespace
