/*
 * Draws a mono signal as a waveform above a spectrogram and encodes the picture as PNG. writePlot
 * chains the work: drawPlot takes its positions from plotLayout and paints the background, then
 * the panels over it, into one RGB buffer; encodePng turns that buffer into bytes in memory, and
 * only a successful encoding goes on to be written. The panels share their columns, so one x is
 * the same moment in both and on the time axis. The pixel helpers clip at the image edges, and
 * samples that are not finite are drawn as silence.
 */
#include "plot.h"

#include "presets/output_file.h"

#include "platform/font/font_atlas.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <png.h>

namespace render {
namespace {

// Must stay a power of two for fft. A larger size narrows the bins but blurs time: at 48 kHz, 4096
// samples give bins of 11.7 Hz over a window of 85 ms.
constexpr int kFftSize = 4096;
constexpr double kFloorDb = -110.0; // bottom of the colour scale, dBFS
constexpr double kPi = 3.14159265358979323846;

// In-place radix-2 transform; plain arithmetic (std::complex multiplication checks for
// infinities on every product and is several times slower).
// `cosTable`/`sinTable` hold cos and -sin of 2 pi k / n for k < n/2.
void fft(std::vector<double>& re, std::vector<double>& im, const std::vector<double>& cosTable,
         const std::vector<double>& sinTable) {
    const std::size_t n = re.size();
    // Puts the input in bit-reversed order, which the in-place passes below need. j counts with
    // its bits mirrored, carrying from the top bit down: for n = 8 it goes 4, 2, 6 while i goes 1,
    // 2, 3.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swaps each pair once; without the test the second visit would undo the first.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t half = length / 2;
        // A pass of this length needs every stride-th entry of the full-size tables, so one pair
        // of tables serves all passes.
        const std::size_t stride = n / length;
        for (std::size_t k = 0; k < half; ++k) {
            const double wr = cosTable[k * stride], wi = sinTable[k * stride];
            for (std::size_t i = k; i < n; i += length) {
                const std::size_t j = i + half;
                const double vr = re[j] * wr - im[j] * wi;
                const double vi = re[j] * wi + im[j] * wr;
                // The lower element is written first because it still needs the old value of the
                // upper one.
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
    // Keeps i + 1 inside the table at t = 1, where the scaled value is 5: i becomes 4 and f
    // becomes 1, giving exactly the last stop. At t = 0.5 it is 2.5, halfway between stops 2 and
    // 3: 185, 60, 85.
    const int i = std::min(int(t), last - 1);
    const double f = t - i;
    for (int c = 0; c < 3; ++c)
        rgb[c] = std::uint8_t(std::lround(stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f));
}

struct Colour {
    std::uint8_t r, g, b;
};

constexpr Colour kBackground{18, 18, 26};
constexpr Colour kGrid{44, 44, 58};
constexpr Colour kZeroLine{70, 70, 90};
constexpr Colour kWave{120, 200, 255};
constexpr Colour kClipped{255, 60, 60};
constexpr Colour kLabel{170, 170, 185};
constexpr Colour kTitle{230, 230, 240};
constexpr Colour kGuide{160, 160, 160};

constexpr int kTitleHeight = 22;
constexpr int kLeftMargin = 56; // room for the scale labels
constexpr int kRightMargin = 10;
constexpr int kGap = 4;
constexpr int kTimeAxisHeight = 22;
constexpr int kLabelPixels = 11;
constexpr int kTitlePixels = 13;

void setPixel(Image& image, int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return;
    std::uint8_t* p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void blendPixel(Image& image, int x, int y, Colour c, unsigned alpha) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return;
    std::uint8_t* p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
    const std::uint8_t target[3] = {c.r, c.g, c.b};
    // Adding 127 rounds the division to nearest. Alpha 0 leaves the pixel as it was and 255 gives
    // exactly the target colour.
    for (int k = 0; k < 3; ++k)
        p[k] = std::uint8_t((p[k] * (255 - alpha) + target[k] * alpha + 127) / 255);
}

void fill(Image& image, int x0, int y0, int x1, int y1, Colour c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            setPixel(image, x, y, c);
}

const gui::FontGlyph& glyphOf(const gui::FontFace& face, char c) {
    // Through unsigned char, so that bytes above 127 do not become negative codes. Codes outside
    // the atlas show as a question mark, which keeps the index within the glyph array.
    int code = static_cast<unsigned char>(c);
    if (code < gui::kFirstGlyph || code > gui::kLastGlyph)
        code = '?';
    return face.glyphs[code - gui::kFirstGlyph];
}

// Pixels the text advances.
int textWidth(const char* text, int pixelSize) {
    const gui::FontFace* face = gui::fontFaceForPixelSize(pixelSize);
    if (!face)
        return 0;
    int advance = 0;
    for (const char* c = text; *c; ++c)
        advance += glyphOf(*face, *c).advance64;
    // Advances are in 64ths of a pixel and the sum is rounded up once at the end: 130 gives 3
    // pixels.
    return (advance + 63) / 64;
}

enum class Align { left, centre, right };

// Text whose line box (ascent and descent) is centred on row `middle`, placed by `x`.
void drawText(Image& image, const std::string& text, int x, int middle, Align align, Colour c,
              int pixelSize, int rightLimit = 1 << 30) {
    const gui::FontFace* face = gui::fontFaceForPixelSize(pixelSize);
    if (!face)
        return;
    const int width = textWidth(text.c_str(), pixelSize);
    // The pen stays in 64ths so that fractional advances add up without drift; each glyph is
    // rounded to a whole pixel only when placed.
    int pen = 64 * (align == Align::left ? x : align == Align::centre ? x - width / 2 : x - width);
    const int top = middle - (face->ascent + face->descent) / 2;
    for (char ch : text) {
        const gui::FontGlyph& g = glyphOf(*face, ch);
        const int gx = (pen + 32) / 64 + g.left;
        // Ends the text at the first glyph that would cross the limit, so a long title is cut
        // between characters.
        if (gx + g.width > rightLimit)
            break;
        const unsigned char* coverage = face->coverage + g.offset;
        for (int y = 0; y < g.height; ++y)
            for (int x2 = 0; x2 < g.width; ++x2)
                if (const unsigned alpha = coverage[y * g.width + x2])
                    blendPixel(image, gx + x2, top + g.top + y, c, alpha);
        pen += g.advance64;
    }
}

// The %g format drops trailing zeros, so labels read 0.5, 2 or -6.
std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Seconds between time labels: the smallest round step that leaves room for a label.
double timeStep(double seconds, int columns) {
    static const double steps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1,    2,    5,   10,
                                   15,   30,   60,   120, 300, 600, 1200, 1800, 3600};
    constexpr double kMinPixels = 70.0;
    // For 10 seconds over 1134 columns a step of 0.5 gives 56.7 pixels and is refused, while 1
    // gives 113.4 and is taken. Longer signals than the table foresees get its last step.
    for (double step : steps)
        if (step * columns / seconds >= kMinPixels)
            return step;
    return steps[std::size(steps) - 1];
}

void drawTimeAxis(Image& image, const PlotLayout& layout, std::size_t frames, int sampleRate) {
    const int axis = layout.timeAxisTop;
    for (int x = layout.left; x < layout.left + layout.columns; ++x)
        setPixel(image, x, axis, kZeroLine);
    drawText(image, "s", layout.left - 8, axis + kTimeAxisHeight / 2 + 1, Align::right, kLabel,
             kLabelPixels);
    // The axis line and its unit are drawn even for an empty signal; the divisions below need a
    // positive length and rate.
    if (frames == 0 || sampleRate <= 0)
        return;
    const double seconds = double(frames) / sampleRate;
    const double step = timeStep(seconds, layout.columns);
    for (int k = 0;; ++k) {
        // Multiplied afresh for each tick, as repeated adding would accumulate rounding errors.
        const double t = k * step;
        if (t > seconds)
            break;
        const int x = layout.left + int(std::lround(t / seconds * layout.columns));
        // A tick exactly at the end of the signal falls one column past the data area and is not
        // drawn.
        if (x >= layout.left + layout.columns)
            break;
        for (int y = axis; y < axis + 5; ++y)
            setPixel(image, x, y, kLabel);
        // Faint lines through the waveform.
        if (k > 0)
            for (int y = layout.waveformTop; y < layout.waveformTop + kWaveformHeight; ++y)
                setPixel(image, x, y, kGrid);
        const std::string label = numberText(std::round(t * 1000.0) / 1000.0);
        const int half = textWidth(label.c_str(), kLabelPixels) / 2;
        // A label that would reach the right edge of the picture is left out, though its tick
        // stays.
        if (x + half <= image.width - 2)
            drawText(image, label, x, axis + kTimeAxisHeight / 2 + 2, Align::centre, kLabel,
                     kLabelPixels);
    }
}

void drawWaveform(Image& image, const PlotLayout& layout, const std::vector<float>& mono) {
    const int top = layout.waveformTop;
    const int mid = top + kWaveformHeight / 2;
    // Full scale lies 76 pixels from the centre, leaving a margin of 4 at top and bottom. The
    // lines at -6 and -12 dB then fall 38 and 19 pixels away.
    const double half = kWaveformHeight / 2.0 - 4.0;
    // The dBFS scale: lines at these levels above and below the centre.
    for (double db : {0.0, -6.0, -12.0}) {
        const int offset = int(std::lround(std::pow(10.0, db / 20.0) * half));
        for (int x = layout.left; x < layout.left + layout.columns; x += db == 0.0 ? 1 : 2) {
            setPixel(image, x, mid - offset, kGrid);
            setPixel(image, x, mid + offset, kGrid);
        }
        const std::string label = db == 0.0 ? "0" : numberText(db);
        drawText(image, label, layout.left - 6, mid - offset, Align::right, kLabel, kLabelPixels);
        if (db < -6.0)
            continue; // below the centre only where the label clears the unit's
        drawText(image, label, layout.left - 6, mid + offset, Align::right, kLabel, kLabelPixels);
    }
    drawText(image, "dBFS", 4, mid, Align::left, kLabel, kLabelPixels);
    for (int x = layout.left; x < layout.left + layout.columns; ++x)
        setPixel(image, x, mid, kZeroLine);
    const std::size_t frames = mono.size();
    if (frames == 0)
        return;
    const std::size_t columns = std::size_t(layout.columns);
    for (std::size_t x = 0; x < columns; ++x) {
        // Each column starts where the one before it ends, so no sample is skipped: 10 frames in 4
        // columns split at 0, 2, 5, 7 and 10. With fewer frames than columns, the minimum of one
        // frame makes neighbouring columns repeat a sample instead of leaving gaps.
        const std::size_t begin = frames * x / columns;
        const std::size_t end = std::max(begin + 1, frames * (x + 1) / columns);
        // Starting both extremes at zero makes every bar touch the centre line, even where all
        // samples of a column have the same sign.
        float low = 0.0f, high = 0.0f;
        for (std::size_t i = begin; i < end && i < frames; ++i) {
            const float s = std::isfinite(mono[i]) ? mono[i] : 0.0f;
            low = std::min(low, s);
            high = std::max(high, s);
        }
        // Rows grow downwards, so the highest sample gives the smallest y. Limiting to full scale
        // keeps the bar inside its panel; a column beyond it is told apart by colour, and a sample
        // of exactly 1 does not count as clipped.
        const int yTop = mid - int(std::lround(std::clamp(high, -1.0f, 1.0f) * half));
        const int yBottom = mid - int(std::lround(std::clamp(low, -1.0f, 1.0f) * half));
        const bool clipped = high > 1.0f || low < -1.0f;
        for (int y = yTop; y <= yBottom; ++y)
            setPixel(image, layout.left + int(x), y, clipped ? kClipped : kWave);
    }
}

void drawSpectrogram(Image& image, const PlotLayout& layout, const std::vector<float>& mono,
                     int sampleRate) {
    const int top = layout.spectrogramTop;
    const double highest = plotHighestHz(sampleRate);
    // At sample rates of 60 Hz or less the axis would have no span, and the logarithms below need
    // a ratio above 1. The panel then stays background.
    if (highest <= kPlotLowestHz)
        return;
    // Row y (0 = top) shows the frequency on a log scale from `highest` down to the lowest.
    std::vector<double> rowHz(kSpectrogramHeight);
    for (int y = 0; y < kSpectrogramHeight; ++y) {
        // Taken at the middle of the row, so with 20000 Hz at the top edge, row 0 stands for about
        // 19820 Hz.
        const double t = 1.0 - (y + 0.5) / kSpectrogramHeight;
        rowHz[y] = kPlotLowestHz * std::pow(highest / kPlotLowestHz, t);
    }
    std::vector<double> window(kFftSize);
    double windowSum = 0.0;
    for (int i = 0; i < kFftSize; ++i) {
        // A Hann window, which fades both ends to zero so that cutting the signal into pieces does
        // not smear a tone over distant bins.
        window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kFftSize);
        windowSum += window[i];
    }
    // A sine's energy is split between a positive and a negative frequency, hence half the
    // window's sum: 1024 here. Dividing by it puts a full-scale sine centred on a bin at 0 dBFS.
    const double fullScale = windowSum / 2.0; // a full-scale sine's bin magnitude
    std::vector<double> re(kFftSize), im(kFftSize);
    std::vector<double> cosTable(kFftSize / 2), sinTable(kFftSize / 2);
    for (int k = 0; k < kFftSize / 2; ++k) {
        cosTable[k] = std::cos(2.0 * kPi * k / kFftSize);
        sinTable[k] = -std::sin(2.0 * kPi * k / kFftSize);
    }
    std::vector<double> magnitude(kFftSize / 2 + 1);
    const std::size_t frames = mono.size();
    const double binHz = double(sampleRate) / kFftSize;
    for (int x = 0; x < layout.columns; ++x) {
        const double centre = frames * (x + 0.5) / layout.columns;
        // Centres the window on the middle of the column's time span. Near both ends of the signal
        // it reaches outside, where zeros are read, so those columns look fainter.
        const std::int64_t start = std::int64_t(centre) - kFftSize / 2;
        for (int i = 0; i < kFftSize; ++i) {
            const std::int64_t at = start + i;
            const float s = at >= 0 && std::size_t(at) < frames ? mono[std::size_t(at)] : 0.0f;
            re[i] = std::isfinite(s) ? s * window[i] : 0.0;
            im[i] = 0.0;
        }
        fft(re, im, cosTable, sinTable);
        // The input is real, so the bins above the middle mirror those below and are not needed.
        for (int k = 0; k <= kFftSize / 2; ++k)
            magnitude[k] = std::hypot(re[k], im[k]) / fullScale;
        for (int y = 0; y < kSpectrogramHeight; ++y) {
            // The strongest bin between this row's edges (at least the nearest bin).
            const double upper = y > 0 ? std::sqrt(rowHz[y] * rowHz[y - 1]) : rowHz[y];
            const double lower =
                y + 1 < kSpectrogramHeight ? std::sqrt(rowHz[y] * rowHz[y + 1]) : rowHz[y];
            // Low rows are narrower than a bin and repeat it: at 48 kHz those from the bottom up
            // to about 41 Hz all read bin 3. High rows span several bins and show the loudest.
            int first = int(std::lround(lower / binHz));
            int last = std::max(first, int(std::lround(upper / binHz)));
            last = std::min(last, kFftSize / 2);
            double peak = 0.0;
            for (int k = first; k <= last; ++k)
                peak = std::max(peak, magnitude[k]);
            // The lower bound keeps log10 away from zero; digital silence becomes -240 dB, which
            // heatColour limits to its darkest stop.
            const double db = 20.0 * std::log10(std::max(peak, 1e-12));
            std::uint8_t colour[3];
            // Maps -110 to 0 dBFS onto 0 to 1, so -55 dB lands in the middle of the scale.
            heatColour((db - kFloorDb) / -kFloorDb, colour);
            setPixel(image, layout.left + x, top + y, {colour[0], colour[1], colour[2]});
        }
    }
    // The frequency axis: faint guides and labels at round frequencies.
    drawText(image, "Hz", 4, top + 8, Align::left, kLabel, kLabelPixels);
    for (double hz : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        // A frequency equal to the top is skipped too, so 20k gets no label even at high sample
        // rates.
        if (hz >= highest)
            continue;
        // The inverse of the row formula above, so guides line up with the data: with 20000 Hz at
        // the top, 1000 Hz gives 0.539 and lands 166 rows down.
        const double t = std::log(hz / kPlotLowestHz) / std::log(highest / kPlotLowestHz);
        const int y = top + int(std::lround((1.0 - t) * kSpectrogramHeight));
        // Every third pixel only, so the spectrogram drawn before it shows through.
        for (int x = layout.left; x < layout.left + layout.columns; x += 3)
            setPixel(image, x, y, kGuide);
        for (int x = layout.left - 4; x < layout.left; ++x)
            setPixel(image, x, y, kLabel);
        const std::string label = hz >= 1000.0 ? numberText(hz / 1000.0) + "k" : numberText(hz);
        drawText(image, label, layout.left - 6, y, Align::right, kLabel, kLabelPixels);
    }
}

// Holds only a pointer to the caller's vector, so a libpng jump out of the encoding skips no
// destructor of it.
struct PngSink {
    std::vector<std::uint8_t>* bytes;
};

void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes->insert(sink->bytes->end(), data, data + length);
}

// Bytes go straight to memory, so there is nothing to flush. It is passed all the same because
// libpng's default flush would take the sink pointer for a FILE.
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
    // An error in a later libpng call returns here a second time with a nonzero value. Both
    // pointers are set before this and not changed until they are destroyed, so they are still
    // valid for the cleanup.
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

// Stacks the panels from the top, each starting where the one above ends. The default width of
// 1200 gives 1134 data columns, with tops at 22, 186 and 546 and a height of 568. The minimum
// width leaves 334 columns, so dividing by the column count is fine.
PlotLayout plotLayout(int width) {
    PlotLayout layout{};
    layout.width = std::clamp(width, kPlotMinWidth, kPlotMaxWidth);
    layout.left = kLeftMargin;
    layout.columns = layout.width - kLeftMargin - kRightMargin;
    layout.waveformTop = kTitleHeight;
    layout.spectrogramTop = layout.waveformTop + kWaveformHeight + kGap;
    layout.timeAxisTop = layout.spectrogramTop + kSpectrogramHeight;
    layout.height = layout.timeAxisTop + kTimeAxisHeight;
    return layout;
}

double plotHighestHz(int sampleRate) {
    // Nothing exists above half the sample rate: 32000 Hz stops at 16000, while 44100 Hz is held
    // to 20000.
    return std::min(20000.0, sampleRate / 2.0);
}

Image drawPlot(const std::vector<float>& mono, int sampleRate, const PlotInfo& info) {
    const PlotLayout layout = plotLayout(info.width);
    Image image;
    image.width = layout.width;
    image.height = layout.height;
    image.rgb.assign(std::size_t(image.width) * image.height * 3, 0);
    fill(image, 0, 0, image.width, image.height, kBackground);
    drawText(image, info.title, layout.left, kTitleHeight / 2, Align::left, kTitle, kTitlePixels,
             image.width - kRightMargin);
    drawWaveform(image, layout, mono);
    drawSpectrogram(image, layout, mono, sampleRate);
    // Drawn after the waveform, because its faint vertical lines overwrite that panel's pixels.
    drawTimeAxis(image, layout, mono.size(), sampleRate);
    return image;
}

std::vector<std::uint8_t> encodePng(const Image& image) {
    std::vector<std::uint8_t> bytes;
    // libpng takes rows as pointers to mutable bytes, so they point into a copy that lives until
    // encoding is done.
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
               const PlotInfo& info, std::string& error) {
    const std::vector<std::uint8_t> png = encodePng(drawPlot(mono, sampleRate, info));
    if (png.empty()) {
        error = path + ": could not encode the PNG image";
        return false;
    }
    return writeWholeFile(path, png, error);
}

} // namespace render
