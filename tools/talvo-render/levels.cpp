/*
 * Converts between decibels and factors, and applies a gain to interleaved float samples on their
 * way to a WAV. When the gain is known beforehand, the samples can go straight through
 * ScaledWriter. When it depends on the peak, FloatSpool holds them first: open, append block by
 * block, then replay into a ScaledWriter built with the result of normalizingGain. ScaledWriter
 * takes its peak and its count after the gain, so they describe what is handed to the WAV.
 */
#include "levels.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace render {

// 20 dB are a factor of ten in amplitude: -20 gives 0.1 and -6 about 0.501.
double decibelsToGain(double decibels) {
    return std::pow(10.0, decibels / 20.0);
}

double gainToDecibels(double gain) {
    return gain > 0.0 ? 20.0 * std::log10(gain) : -INFINITY;
}

float normalizingGain(float peak, double targetDbfs) {
    // Written as a negation so that a NaN peak, for which every comparison is false, also ends
    // here.
    if (!(peak > 0.0f) || !std::isfinite(peak))
        return 1.0f;
    const float target = float(decibelsToGain(targetDbfs));
    float gain = float(double(target) / double(peak));
    // The product is rounded once more in the writer; step down until it lands on the target
    // or below, so that a 0 dBFS target never leaves a sample one step above full scale.
    while (gain > 0.0f && peak * gain > target)
        gain = std::nextafter(gain, 0.0f);
    return gain;
}

ScaledWriter::ScaledWriter(WavOutput& wav, int channels, float gain)
    : wav_(wav), channels_(channels), gain_(gain) {}

bool ScaledWriter::write(const float* interleaved, std::int64_t frames, std::string& error) {
    const std::size_t count = std::size_t(frames) * std::size_t(channels_);
    const float* out = interleaved;
    // At a gain of 1 the caller's samples are passed on without a copy. Otherwise scaled_ is
    // reused from call to call, so that it seldom has to allocate.
    if (gain_ != 1.0f) {
        scaled_.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            scaled_[i] = interleaved[i] * gain_;
        out = scaled_.data();
    }
    float peak = peak_;
    std::int64_t beyond = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float magnitude = std::fabs(out[i]);
        // std::max keeps its first argument when the second is NaN, so a NaN sample leaves the
        // peak as it was.
        peak = std::max(peak, magnitude);
        beyond += magnitude > 1.0f;
    }
    peak_ = peak;
    beyond_ += beyond;
    return wav_.write(out, frames, error);
}

FloatSpool::~FloatSpool() {
    if (file_)
        std::fclose(file_);
}

bool FloatSpool::open(const std::string& folder, std::string& error) {
    std::string pattern = folder + "/.talvo-render-spool-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create a temporary file in '" + folder + "': " + std::strerror(errno);
        return false;
    }
    unlink(name.data()); // the open descriptor keeps the data until it is closed
    file_ = fdopen(fd, "w+b");
    if (!file_) {
        error = "cannot open a temporary file in '" + folder + "': " + std::strerror(errno);
        // fdopen takes over the descriptor only on success, so it is closed here; the message is
        // built first because close may change errno.
        close(fd);
        return false;
    }
    samples_ = 0;
    return true;
}

bool FloatSpool::append(const float* samples, std::size_t count, std::string& error) {
    if (!file_ || std::fwrite(samples, sizeof(float), count, file_) != count) {
        error = std::string("cannot hold the render in a temporary file: ") +
                (file_ ? std::strerror(errno) : "not open");
        return false;
    }
    samples_ += std::int64_t(count);
    return true;
}

bool FloatSpool::replay(int channels,
                        const std::function<bool(const float*, std::int64_t, std::string&)>& to,
                        std::string& error) {
    // A stream open for both directions needs a flush or a seek between writing and reading. The
    // flush also brings out write errors still waiting in the buffer.
    if (!file_ || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        error = "cannot read back the temporary file of the render";
        return false;
    }
    constexpr std::size_t kFramesPerPiece = 16384;
    const std::size_t perFrame = std::size_t(std::max(channels, 1));
    std::vector<float> piece(kFramesPerPiece * perFrame);
    std::int64_t left = samples_;
    while (left > 0) {
        // piece holds whole frames, so a cut falls between frames: 40000 stereo floats come back
        // as 16384 and then 3616 frames.
        const std::size_t want =
            std::size_t(std::min<std::int64_t>(left, std::int64_t(piece.size())));
        if (std::fread(piece.data(), sizeof(float), want, file_) != want) {
            error = "cannot read back the temporary file of the render";
            return false;
        }
        if (!to(piece.data(), std::int64_t(want / perFrame), error))
            return false;
        left -= std::int64_t(want);
    }
    return true;
}

} // namespace render
