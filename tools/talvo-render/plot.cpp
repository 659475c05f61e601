#include "plot.h"

#include "output_file.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <png.h>

namespace render {
namespace {

constexpr int kFftSize = 4096;
constexpr double kLowestHz = 30.0;
constexpr double kFloorDb = -110.0; // bottom of the colour scale, dBFS
constexpr double kPi = 3.14159265358979323846;

// In-place radix-2 transform; plain arithmetic (std::complex multiplication checks for
// infinities on every product and is several times slower).
// `cosTable`/`sinTable` hold cos and -sin of 2 pi k / n for k < n/2.
void fft(std::vector<double>& re, std::vector<double>& im, const std::vector<double>& cosTable,
         const std::vector<double>& sinTable) {
    const std::size_t n = re.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t half = length / 2;
        const std::size_t stride = n / length;
        for (std::size_t k = 0; k < half; ++k) {
            const double wr = cosTable[k * stride], wi = sinTable[k * stride];
            for (std::size_t i = k; i < n; i += length) {
                const std::size_t j = i + half;
                const double vr = re[j] * wr - im[j] * wi;
                const double vi = re[j] * wi + im[j] * wr;
                re[j] = re[i] - vr;
                im[j] = im[i] - vi;
                re[i] += vr;
                im[i] += vi;
            }
        }
    }
}

// Dark blue through purple and orange to pale yellow, t in 0..1.
void heatColour(double t, std::uint8_t* rgb) {
    static const double stops[][3] = {{0, 0, 8},     {40, 10, 90},   {140, 30, 120},
                                      {230, 90, 50}, {250, 190, 40}, {255, 255, 210}};
    constexpr int last = 5;
    t = std::clamp(t, 0.0, 1.0) * last;
    const int i = std::min(int(t), last - 1);
    const double f = t - i;
    for (int c = 0; c < 3; ++c)
        rgb[c] = std::uint8_t(std::lround(stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f));
}

void setPixel(Image& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return;
    std::uint8_t* p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

void drawWaveform(Image& image, const std::vector<float>& mono, int sampleRate) {
    const int mid = kWaveformHeight / 2;
    const double half = kWaveformHeight / 2.0 - 4.0;
    const std::size_t frames = mono.size();
    // One-second marks.
    if (sampleRate > 0 && frames > 0) {
        const double columnsPerSecond = double(image.width) * sampleRate / double(frames);
        if (columnsPerSecond >= 4.0)
            for (double x = 0; x < image.width; x += columnsPerSecond)
                for (int y = 0; y < kWaveformHeight; ++y)
                    setPixel(image, int(x), y, 40, 40, 52);
    }
    for (int x = 0; x < image.width; ++x)
        setPixel(image, x, mid, 70, 70, 90);
    if (frames == 0)
        return;
    for (int x = 0; x < image.width; ++x) {
        const std::size_t begin = frames * std::size_t(x) / image.width;
        const std::size_t end = std::max(begin + 1, frames * std::size_t(x + 1) / image.width);
        float low = 0.0f, high = 0.0f;
        for (std::size_t i = begin; i < end && i < frames; ++i) {
            const float s = std::isfinite(mono[i]) ? mono[i] : 0.0f;
            low = std::min(low, s);
            high = std::max(high, s);
        }
        const int top = mid - int(std::lround(std::clamp(high, -1.0f, 1.0f) * half));
        const int bottom = mid - int(std::lround(std::clamp(low, -1.0f, 1.0f) * half));
        const bool clipped = high > 1.0f || low < -1.0f;
        for (int y = top; y <= bottom; ++y)
            setPixel(image, x, y, clipped ? 255 : 120, clipped ? 60 : 200, clipped ? 60 : 255);
    }
}

void drawSpectrogram(Image& image, const std::vector<float>& mono, int sampleRate) {
    const int top = kWaveformHeight;
    const double nyquist = sampleRate / 2.0;
    const double highest = std::min(20000.0, nyquist);
    if (highest <= kLowestHz)
        return;
    // Row y (0 = top) shows the frequency on a log scale from `highest` down to kLowestHz.
    std::vector<double> rowHz(kSpectrogramHeight);
    for (int y = 0; y < kSpectrogramHeight; ++y) {
        const double t = 1.0 - (y + 0.5) / kSpectrogramHeight;
        rowHz[y] = kLowestHz * std::pow(highest / kLowestHz, t);
    }
    std::vector<double> window(kFftSize);
    double windowSum = 0.0;
    for (int i = 0; i < kFftSize; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kFftSize);
        windowSum += window[i];
    }
    const double fullScale = windowSum / 2.0; // a full-scale sine's bin magnitude
    std::vector<double> re(kFftSize), im(kFftSize);
    std::vector<double> cosTable(kFftSize / 2), sinTable(kFftSize / 2);
    for (int k = 0; k < kFftSize / 2; ++k) {
        cosTable[k] = std::cos(2.0 * kPi * k / kFftSize);
        sinTable[k] = -std::sin(2.0 * kPi * k / kFftSize);
    }
    std::vector<double> magnitude(kFftSize / 2 + 1);
    const std::size_t frames = mono.size();
    for (int x = 0; x < image.width; ++x) {
        const double centre = frames * (x + 0.5) / image.width;
        const std::int64_t start = std::int64_t(centre) - kFftSize / 2;
        for (int i = 0; i < kFftSize; ++i) {
            const std::int64_t at = start + i;
            const float s = at >= 0 && std::size_t(at) < frames ? mono[std::size_t(at)] : 0.0f;
            re[i] = std::isfinite(s) ? s * window[i] : 0.0;
            im[i] = 0.0;
        }
        fft(re, im, cosTable, sinTable);
        for (int k = 0; k <= kFftSize / 2; ++k)
            magnitude[k] = std::hypot(re[k], im[k]) / fullScale;
        for (int y = 0; y < kSpectrogramHeight; ++y) {
            // The strongest bin between this row's edges (at least the nearest bin).
            const double binHz = double(sampleRate) / kFftSize;
            const double upper = y > 0 ? std::sqrt(rowHz[y] * rowHz[y - 1]) : rowHz[y];
            const double lower =
                y + 1 < kSpectrogramHeight ? std::sqrt(rowHz[y] * rowHz[y + 1]) : rowHz[y];
            int first = int(std::lround(lower / binHz));
            int last = std::max(first, int(std::lround(upper / binHz)));
            last = std::min(last, kFftSize / 2);
            double peak = 0.0;
            for (int k = first; k <= last; ++k)
                peak = std::max(peak, magnitude[k]);
            const double db = 20.0 * std::log10(std::max(peak, 1e-12));
            std::uint8_t colour[3];
            heatColour((db - kFloorDb) / -kFloorDb, colour);
            setPixel(image, x, top + y, colour[0], colour[1], colour[2]);
        }
    }
    // Faint guides at 100 Hz, 1 kHz and 10 kHz.
    for (double hz : {100.0, 1000.0, 10000.0}) {
        if (hz >= highest)
            continue;
        const double t = std::log(hz / kLowestHz) / std::log(highest / kLowestHz);
        const int y = top + int(std::lround((1.0 - t) * kSpectrogramHeight));
        for (int x = 0; x < image.width; x += 3)
            setPixel(image, x, y, 160, 160, 160);
    }
}

struct PngSink {
    std::vector<std::uint8_t>* bytes;
};

void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes->insert(sink->bytes->end(), data, data + length);
}

void flushPng(png_structp) {}

// Only plain data lives in this frame: libpng reports errors by longjmp.
bool encodeRows(png_bytep* rows, int width, int height, PngSink* sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, appendPng, flushPng);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

Image drawPlot(const std::vector<float>& mono, int sampleRate) {
    Image image;
    image.width = kPlotWidth;
    image.height = kWaveformHeight + kSpectrogramHeight;
    image.rgb.assign(std::size_t(image.width) * image.height * 3, 0);
    for (int y = 0; y < kWaveformHeight; ++y)
        for (int x = 0; x < image.width; ++x)
            setPixel(image, x, y, 18, 18, 26);
    drawWaveform(image, mono, sampleRate);
    drawSpectrogram(image, mono, sampleRate);
    return image;
}

std::vector<std::uint8_t> encodePng(const Image& image) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> pixels = image.rgb;
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y)
        rows[y] = pixels.data() + std::size_t(y) * image.width * 3;
    PngSink sink{&bytes};
    if (!encodeRows(rows.data(), image.width, image.height, &sink))
        bytes.clear();
    return bytes;
}

bool writePlot(const std::string& path, const std::vector<float>& mono, int sampleRate,
               std::string& error) {
    const std::vector<std::uint8_t> png = encodePng(drawPlot(mono, sampleRate));
    if (png.empty()) {
        error = path + ": could not encode the PNG image";
        return false;
    }
    return writeWholeFile(path, png, error);
}

} // namespace render
