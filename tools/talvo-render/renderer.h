// The render loop of an offline host: block by block, each part's events go to its plug-in
// instance through processEvents, sample-accurately, then processReplacing fills the block; the
// parts are mixed and handed on. After the last event the release tail runs until the output has
// stayed below -90 dBFS for 100 ms, or until the tail limit.
#pragma once

#include "host/host.h"
#include "timeline.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace render {

constexpr double kSilenceDbfs = -90.0;
constexpr double kSilenceSeconds = 0.1;
// Events handed over per processEvents call at most: the plug-in queues 256 per call, so a block
// with more is split at an event's frame.
constexpr std::size_t kMaxEventsPerCall = 256;

struct Part {
    host::Plugin* plugin = nullptr;
    const Track* track = nullptr;
    // Parameter settings applied again after every program switch of the part.
    std::vector<std::pair<std::int32_t, float>> overrides;
};

struct RenderSettings {
    std::int32_t blockSize = 512;
    std::int32_t sampleRate = 44100;
    double tailSeconds = 10.0; // longest release tail rendered
    bool keepMono = false;     // keep a mono copy (for the plot)
};

struct RenderResult {
    std::int64_t frames = 0;
    std::int64_t songFrames = 0; // up to the end of the song, before the tail
    float peak = 0.0f;           // largest magnitude rendered
    double cpuSeconds = 0.0;     // CPU time inside processEvents and process calls
    std::int64_t nonFinite = 0;  // NaN or infinite samples, written as 0
    bool tailCut = false;        // the tail limit ended the render before silence
    std::vector<float> mono;     // when keepMono
};

// (frames done, frames of the song, in the tail)
using Progress = std::function<void(std::int64_t, std::int64_t, bool)>;
// Takes the rendered frames in order, channels interleaved; false (with a message) stops.
using FrameSink =
    std::function<bool(const float* interleaved, std::int64_t frames, std::string& error)>;

// All parts' plug-ins must have the same number of outputs; the frames have that many channels.
bool renderParts(const std::vector<Part>& parts, const RenderSettings& settings,
                 const FrameSink& sink, const Progress& progress, RenderResult& result,
                 std::string& error);

} // namespace render
