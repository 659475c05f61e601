/*
 * Decodes images into rows of 32-bit pixels, red in bits 16 to 23, green in 8 to 15 and blue in 0
 * to 7, and draws them at the context's scale. Bytes from the resource loader or from memory go
 * through decode, which passes PNG on and reads uncompressed 8-bit and 24-bit BMP itself. For a
 * scale other than 100 %, prepareScale has to succeed before draw, which does no scaling of its
 * own. Scaled pixels are shared between bitmaps of the same resource through a process-wide list
 * guarded by a mutex.
 */
#include "platform/gui/cbitmap.h"

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/png_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace gui {

namespace {

// Has to be set before bitmaps are made by resource id: without a loader that constructor decodes
// nothing.
CBitmap::ResourceLoader resourceLoader = nullptr;
int instanceCount = 0;

// Larger images are refused rather than allocated: no plug-in panel comes near it.
constexpr std::int64_t kMaxDimension = 16384;

// Assembled byte by byte, so the fields may lie at any alignment and the result does not depend on
// the machine's byte order.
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

// A missing resource or refused data raises no error here; the object exists without an image, and
// prepareScale and draw check isLoaded.
CBitmap::CBitmap(int id) : resourceId(id) {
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

// A blank bitmap, all pixels 0 (black). A size outside 1..16384 on either axis allocates nothing.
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

// The last reference deletes the object, so it must come from new and must not be touched after
// this call.
void CBitmap::forget() {
    if (--referenceCount <= 0)
        delete this;
}

// Accepts a BMP file (starting with "BM") or a Windows bitmap resource, which is the same data
// without the 14-byte file header: a BITMAPINFOHEADER, the palette, then the rows. Rows are
// padded to 4 bytes and stored bottom-up unless the height is negative.
bool CBitmap::decode(const unsigned char* data, std::size_t size) {
    if (isPng(data, size))
        return decodePng(data, size, int(kMaxDimension), width, height, pixels);
    std::size_t base = 0;
    std::size_t pixelOffset = 0;
    bool hasFileHeader = size >= 14 && data[0] == 'B' && data[1] == 'M';
    if (hasFileHeader) {
        // This offset counts from the start of the file, not from the info header, so base is not
        // added to it.
        pixelOffset = readLe32(data + 10);
        base = 14;
    }
    // Ensures that the fixed 40-byte header is present before its fields are read; it also keeps
    // size - base below from wrapping.
    if (size < base + 40)
        return false;
    const unsigned char* info = data + base;
    std::uint32_t headerSize = readLe32(info);
    if (headerSize < 40 || headerSize > size - base)
        return false;
    // Held in 64 bits so that negating the height is defined even for -2147483648, which has no
    // positive 32-bit counterpart.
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
        // In an 8-bit BMP a colour count of 0 means the full 256 entries.
        paletteEntries = coloursUsed == 0 ? 256 : coloursUsed;
        if (paletteEntries > 256)
            return false;
        if (paletteOffset + paletteEntries * 4 > size)
            return false;
    }
    // A resource carries no offset to its rows, so they are taken to follow the header and palette
    // directly.
    if (!hasFileHeader)
        pixelOffset = paletteOffset + paletteEntries * 4;
    // Rounds the row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 units, so 16 bytes, of which the last is padding.
    std::size_t rowBytes = ((std::size_t(w) * std::size_t(bitCount) + 31) / 32) * 4;
    // Dividing the remaining bytes by the row size shows whether h whole rows fit; the first test
    // keeps the subtraction from wrapping.
    if (pixelOffset > size || (size - pixelOffset) / rowBytes < std::size_t(h))
        return false;

    // File entries are stored blue, green, red and an unused byte. Entries the file does not
    // supply stay 0.
    CPixel palette[256] = {};
    for (std::size_t i = 0; i < paletteEntries; ++i) {
        const unsigned char* q = data + paletteOffset + i * 4;
        palette[i] = (CPixel(q[2]) << 16) | (CPixel(q[1]) << 8) | CPixel(q[0]);
    }

    // The members change only after the checks have passed, so a refused BMP leaves the bitmap as
    // it was.
    width = int(w);
    height = int(h);
    pixels.assign(std::size_t(width) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        // Output rows run top to bottom. In a bottom-up image of height 3, y = 0 therefore reads
        // stored row 2.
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

namespace {

// One scaled image in the process-wide list. It holds a share of the pixels, as do the bitmaps
// that use them, so removing an entry never pulls pixels from under a bitmap.
struct KeptImage {
    int resourceId;
    int percent;
    std::shared_ptr<const std::vector<CPixel>> pixels;
};

// Editors of several instances may open on different threads of a host.
std::mutex& keptMutex() {
    // A function-local static is built on first use, and the language guards that against several
    // threads arriving at once.
    static std::mutex mutex;
    return mutex;
}
std::vector<KeptImage>& keptImages() {
    static std::vector<KeptImage> kept;
    return kept;
}

// The share is copied while the lock is held, so the pixels stay alive for the caller even if
// another thread drops the entry right afterwards.
std::shared_ptr<const std::vector<CPixel>> findKept(int resourceId, int percent) {
    std::lock_guard<std::mutex> lock(keptMutex());
    for (const KeptImage& image : keptImages())
        if (image.resourceId == resourceId && image.percent == percent)
            return image.pixels;
    return nullptr;
}

// The list holds one scale at a time: adding an image at 150 % drops the entries made at 125 %,
// whose pixels live on only in bitmaps that still share them.
void keep(int resourceId, int percent, std::shared_ptr<const std::vector<CPixel>> pixels) {
    std::lock_guard<std::mutex> lock(keptMutex());
    std::vector<KeptImage>& kept = keptImages();
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [percent](const KeptImage& k) { return k.percent != percent; }),
               kept.end());
    kept.push_back(KeptImage{resourceId, percent, std::move(pixels)});
}

} // namespace

// The entries are swapped out under the lock and destroyed when dropped goes out of scope, after
// the lock is released, so freeing large buffers does not hold up other threads.
void CBitmap::releaseScaledImages() {
    std::vector<KeptImage> dropped;
    {
        std::lock_guard<std::mutex> lock(keptMutex());
        dropped.swap(keptImages());
    }
}

// True means that draw can serve this scale. The pixels come from this bitmap's own list, then
// from the shared list, and are resampled only if neither has them.
bool CBitmap::prepareScale(int percent) {
    if (!isLoaded())
        return false;
    if (percent == 100)
        return true;
    for (const ScaledImage& image : scaled)
        if (image.percent == percent)
            return true;
    ScaledImage image{percent, scaleCoordinate(width, percent), scaleCoordinate(height, percent),
                      nullptr};
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxDimension ||
        image.height > kMaxDimension)
        return false;
    try {
        // Only ids above 0 identify an image across instances; other bitmaps keep their scaled
        // pixels to themselves.
        if (resourceId > 0)
            image.pixels = findKept(resourceId, percent);
        if (!image.pixels) {
            auto made = std::make_shared<std::vector<CPixel>>(std::size_t(image.width) *
                                                              std::size_t(image.height));
            // A 2x form has twice the pixels on each axis, so scales up to 200 % reduce it and
            // keep detail that enlarging the 100 % image could not supply.
            CBitmap* highDensity =
                resourceId > 0 ? new CBitmap(resourceId + kHighDensityIdOffset) : nullptr;
            // A 2x form counts only at the size it must have; otherwise the 100 % pixels serve.
            if (highDensity && highDensity->width == 2 * width && highDensity->height == 2 * height)
                resampleByArea(highDensity->pixels.data(), highDensity->width, highDensity->height,
                               made->data(), image.width, image.height);
            else
                resampleByArea(pixels.data(), width, height, made->data(), image.width,
                               image.height);
            // The temporary bitmap can go now, since resampling has written its result into made.
            if (highDensity)
                highDensity->forget();
            image.pixels = made;
            if (resourceId > 0)
                keep(resourceId, percent, made);
        }
        scaled.push_back(std::move(image));
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as a scale that is not available, and no entry is
        // added to scaled.
        return false;
    }
    return true;
}

// Draws nothing when the context's scale has not been prepared; it does not fall back to the 100 %
// pixels.
void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    if (!context || !isLoaded())
        return;
    const int percent = context->getScalePercent();
    if (percent == 100) {
        context->blit(pixels.data(), width, height, dest, offset);
        return;
    }
    for (const ScaledImage& image : scaled)
        if (image.percent == percent)
            context->blit(image.pixels->data(), image.width, image.height, dest, offset);
}

namespace {

// The source span each target pixel covers along one axis, as weights of whole source pixels in
// 1/65536: at most three source pixels for any ratio between 1/2 and 2, more when reducing further.
struct Span {
    // Source index that weights[0] belongs to; weights[i] applies to pixel first + i.
    int first;
    std::vector<std::uint32_t> weights;
};

// Going from 3 pixels to 2 the ratio is 1.5. Target 0 covers 0 to 1.5: all of pixel 0 (weight
// 43691) and half of pixel 1 (21845), together 65536.
std::vector<Span> spansOf(int sourceLength, int targetLength) {
    std::vector<Span> spans(static_cast<std::size_t>(targetLength));
    const double ratio = double(sourceLength) / double(targetLength);
    for (int t = 0; t < targetLength; ++t) {
        double from = t * ratio, to = (t + 1) * ratio;
        int first = int(from);
        int last = int(to);
        // The right edge is exclusive: a span ending exactly at 3.0 stops at pixel 2. An edge that
        // rounding pushes past the source is held at its last pixel.
        if (last >= sourceLength || double(last) == to)
            last = (double(last) == to ? last - 1 : sourceLength - 1);
        if (last < first)
            last = first;
        Span& span = spans[std::size_t(t)];
        span.first = first;
        std::uint32_t total = 0;
        for (int s = first; s <= last; ++s) {
            double lo = s > from ? s : from;
            double hi = s + 1 < to ? s + 1 : to;
            auto w = std::uint32_t((hi - lo) / ratio * 65536.0 + 0.5);
            span.weights.push_back(w);
            total += w;
        }
        // The weights sum to exactly one, the rounding put on the largest.
        std::size_t largest = 0;
        for (std::size_t i = 1; i < span.weights.size(); ++i)
            if (span.weights[i] > span.weights[largest])
                largest = i;
        // Three equal thirds round to 21845 each, 65535 in total, so one of them gets the missing
        // 1. If the total is too large, the unsigned difference wraps and the addition still
        // subtracts the excess. An exact sum keeps flat colours unchanged.
        span.weights[largest] += 65536u - total;
    }
    return spans;
}

} // namespace

// Works in two passes, across and then down, so each pixel costs the sum of the two span lengths
// instead of their product. The target must hold targetWidth * targetHeight pixels.
void resampleByArea(const CPixel* source, int sourceWidth, int sourceHeight, CPixel* target,
                    int targetWidth, int targetHeight) {
    if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
        std::memcpy(target, source, std::size_t(sourceWidth) * std::size_t(sourceHeight) * 4);
        return;
    }
    const std::vector<Span> across = spansOf(sourceWidth, targetWidth);
    const std::vector<Span> down = spansOf(sourceHeight, targetHeight);
    // Rows resampled across first, channels in 1/65536.
    std::vector<std::uint32_t> rows(std::size_t(sourceHeight) * std::size_t(targetWidth) * 3);
    for (int y = 0; y < sourceHeight; ++y) {
        const CPixel* in = source + std::size_t(y) * std::size_t(sourceWidth);
        std::uint32_t* out = rows.data() + std::size_t(y) * std::size_t(targetWidth) * 3;
        for (int x = 0; x < targetWidth; ++x) {
            const Span& span = across[std::size_t(x)];
            std::uint32_t r = 0, g = 0, b = 0;
            for (std::size_t i = 0; i < span.weights.size(); ++i) {
                CPixel p = in[span.first + int(i)];
                // Because the weights add up to 65536, a channel reaches at most 255 * 65536 =
                // 16711680, which fits 32 bits.
                r += ((p >> 16) & 255) * span.weights[i];
                g += ((p >> 8) & 255) * span.weights[i];
                b += (p & 255) * span.weights[i];
            }
            out[3 * x] = r;
            out[3 * x + 1] = g;
            out[3 * x + 2] = b;
        }
    }
    for (int y = 0; y < targetHeight; ++y) {
        const Span& span = down[std::size_t(y)];
        CPixel* out = target + std::size_t(y) * std::size_t(targetWidth);
        for (int x = 0; x < targetWidth; ++x) {
            // The second weighting brings a channel up to 255 * 2^32, so these sums need 64 bits.
            std::uint64_t c[3] = {0, 0, 0};
            for (std::size_t i = 0; i < span.weights.size(); ++i) {
                const std::uint32_t* in =
                    rows.data() + (std::size_t(span.first) + i) * std::size_t(targetWidth) * 3 +
                    std::size_t(x) * 3;
                for (int k = 0; k < 3; ++k)
                    c[k] += std::uint64_t(in[k]) * span.weights[i];
            }
            CPixel p = 0;
            for (int k = 0; k < 3; ++k) {
                // The two passes scale by 2^16 each, which the shift by 32 removes; adding 2^31
                // first rounds to nearest, so an even mix of 0 and 255 gives 128, not 127.
                std::uint64_t v = (c[k] + (std::uint64_t(1) << 31)) >> 32;
                p = (p << 8) | CPixel(v > 255 ? 255 : v);
            }
            out[x] = p;
        }
    }
}

} // namespace gui
