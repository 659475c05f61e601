// A picture of a render, as PNG: a title line (file, program, peak), the waveform overview with a
// dBFS scale, a spectrogram on a log frequency axis in Hz, and a time axis in seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // rows top to bottom, 3 bytes per pixel
};

constexpr int kPlotWidth = 1200;
constexpr int kPlotMinWidth = 400;
constexpr int kPlotMaxWidth = 20000;
constexpr int kWaveformHeight = 160;
constexpr int kSpectrogramHeight = 360;

struct PlotInfo {
    std::string title;
    int width = kPlotWidth; // of the whole picture, pixels
};

// Where things are: rows from the top, the data area's columns from `left` to `left + columns`.
struct PlotLayout {
    int width, height;
    int left, columns;
    int waveformTop, spectrogramTop, timeAxisTop;
};
PlotLayout plotLayout(int width);

// Frequency axis of the spectrogram: the lowest and highest frequencies shown.
constexpr double kPlotLowestHz = 30.0;
double plotHighestHz(int sampleRate);

// Draws the mono signal. Pure computation, for tests.
Image drawPlot(const std::vector<float>& mono, int sampleRate, const PlotInfo& info = {});

std::vector<std::uint8_t> encodePng(const Image& image);

bool writePlot(const std::string& path, const std::vector<float>& mono, int sampleRate,
               const PlotInfo& info, std::string& error);

} // namespace render
