// A picture of a render: the waveform overview above a spectrogram (log frequency axis), as PNG.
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
constexpr int kWaveformHeight = 160;
constexpr int kSpectrogramHeight = 360;

// Draws the mono signal. Pure computation, for tests.
Image drawPlot(const std::vector<float>& mono, int sampleRate);

std::vector<std::uint8_t> encodePng(const Image& image);

bool writePlot(const std::string& path, const std::vector<float>& mono, int sampleRate,
               std::string& error);

} // namespace render
