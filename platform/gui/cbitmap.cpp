/*
 * Turns uncompressed BMP data of 8 or 24 bits into an array of 0x00RRGGBB pixels, top row first,
 * and copies areas of it to a drawing context. The constructors that take data or a resource ID
 * hand it to decode(), which makes its checks before it changes a member, so refused data leaves
 * the bitmap at 0 x 0 and draw() does nothing. The loader and the instance count are plain globals
 * shared by the process, without a lock. The loader must be installed before the first bitmap is
 * built from an ID.
 */
#include "platform/gui/cbitmap.h"

#include "platform/gui/cdrawcontext.h"

#include <cstdint>
#include <cstring>

namespace gui {

namespace {

CBitmap::ResourceLoader resourceLoader = nullptr;
int instanceCount = 0;

// Larger images are refused rather than allocated: no plug-in panel comes near it.
constexpr std::int64_t kMaxDimension = 16384;

// Assembled byte by byte, so the data needs no alignment and the machine's byte order does not
// matter.
std::uint32_t readLe32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint16_t readLe16(const unsigned char* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}

} // namespace

void CBitmap::setResourceLoader(ResourceLoader loader) {
    resourceLoader = loader;
}

int CBitmap::getInstanceCount() {
    return instanceCount;
}

CBitmap::CBitmap(int id) : resourceId(id) {
    // Counted even when loading fails, because the destructor counts down in either case.
    ++instanceCount;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (resourceLoader && resourceLoader(id, &data, &size) && data)
        decode(data, size);
}

CBitmap::CBitmap(const unsigned char* data, std::size_t size) {
    ++instanceCount;
    if (data)
        decode(data, size);
}

CBitmap::CBitmap(int w, int h) {
    ++instanceCount;
    if (w > 0 && h > 0 && w <= kMaxDimension && h <= kMaxDimension) {
        width = w;
        height = h;
        pixels.assign(std::size_t(w) * std::size_t(h), 0);
    }
}

CBitmap::~CBitmap() {
    --instanceCount;
}

// The destructor is private, so this is how an owner lets go. After one remember() it takes two
// calls to free the bitmap; the caller must not touch it after giving up its own reference.
void CBitmap::forget() {
    if (--referenceCount <= 0)
        delete this;
}

// Accepts a BMP file (starting with "BM") or a Windows bitmap resource, which is the same data
// without the 14-byte file header: a BITMAPINFOHEADER, the palette, then the rows. Rows are
// padded to 4 bytes and stored bottom-up unless the height is negative.
bool CBitmap::decode(const unsigned char* data, std::size_t size) {
    std::size_t base = 0;
    std::size_t pixelOffset = 0;
    bool hasFileHeader = size >= 14 && data[0] == 'B' && data[1] == 'M';
    if (hasFileHeader) {
        pixelOffset = readLe32(data + 10);
        base = 14;
    }
    // Covers the header fields read below, and keeps size - base from wrapping in the next check.
    if (size < base + 40)
        return false;
    const unsigned char* info = data + base;
    std::uint32_t headerSize = readLe32(info);
    if (headerSize < 40 || headerSize > size - base)
        return false;
    // Sign-extended from 32 bits and held in 64, so that even the lowest 32-bit height can be
    // negated without overflow.
    std::int64_t w = std::int32_t(readLe32(info + 4));
    std::int64_t h = std::int32_t(readLe32(info + 8));
    int bitCount = readLe16(info + 14);
    std::uint32_t compression = readLe32(info + 16);
    std::uint32_t coloursUsed = readLe32(info + 32);
    bool topDown = h < 0;
    if (topDown)
        h = -h;
    if (w <= 0 || h <= 0 || w > kMaxDimension || h > kMaxDimension || compression != 0)
        return false;
    if (bitCount != 24 && bitCount != 8)
        return false;

    std::size_t paletteOffset = base + headerSize;
    std::size_t paletteEntries = 0;
    if (bitCount == 8) {
        // In a BMP header, zero colours used means the full 256 for 8-bit data.
        paletteEntries = coloursUsed == 0 ? 256 : coloursUsed;
        if (paletteEntries > 256)
            return false;
        if (paletteOffset + paletteEntries * 4 > size)
            return false;
    }
    // Without a file header no pixel offset is stored, so the rows are taken to follow the
    // palette: 40 + 256 * 4 = 1064 for a plain header with a full palette.
    if (!hasFileHeader)
        pixelOffset = paletteOffset + paletteEntries * 4;
    // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 words, 16 bytes with one of padding.
    std::size_t rowBytes = ((std::size_t(w) * std::size_t(bitCount) + 31) / 32) * 4;
    // Dividing the bytes that remain by the row size avoids a product that could overflow. The
    // last row must have its padding too.
    if (pixelOffset > size || (size - pixelOffset) / rowBytes < std::size_t(h))
        return false;

    CPixel palette[256] = {};
    for (std::size_t i = 0; i < paletteEntries; ++i) {
        const unsigned char* q = data + paletteOffset + i * 4;
        // Palette entries are stored blue, green, red and an unused byte.
        palette[i] = (CPixel(q[2]) << 16) | (CPixel(q[1]) << 8) | CPixel(q[0]);
    }

    width = int(w);
    height = int(h);
    pixels.assign(std::size_t(width) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        // In a bottom-up image of height 3, output row 0 comes from stored row 2.
        const unsigned char* row =
            data + pixelOffset + rowBytes * std::size_t(topDown ? y : height - 1 - y);
        CPixel* out = pixels.data() + std::size_t(y) * std::size_t(width);
        if (bitCount == 24) {
            for (int x = 0; x < width; ++x, row += 3)
                out[x] = (CPixel(row[2]) << 16) | (CPixel(row[1]) << 8) | CPixel(row[0]);
        } else {
            for (int x = 0; x < width; ++x)
                out[x] = palette[row[x]]; // an index beyond a short palette reads black
        }
    }
    return true;
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    if (context && isLoaded())
        context->blit(pixels.data(), width, height, dest, offset);
}

} // namespace gui
