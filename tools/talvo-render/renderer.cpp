#include "renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace render {
namespace {

double clockSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The largest magnitude among `count` samples, or -1 when one of them is NaN or infinite. On the
// bit patterns: without the sign bit, finite floats order as their integers do, and an integer
// maximum vectorizes where a float one (with its NaN rules) does not.
float peakOf(const float* samples, std::size_t count) {
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        largest = std::max(largest, bits & 0x7FFFFFFFu);
    }
    if (largest >= 0x7F800000u) // the exponent of infinity and NaN
        return -1.0f;
    float peak;
    std::memcpy(&peak, &largest, sizeof peak);
    return peak;
}

void interleave(const std::vector<const float*>& channels, std::size_t frames, float* out) {
    const std::size_t count = channels.size();
    if (count == 2) {
        const float* left = channels[0];
        const float* right = channels[1];
        for (std::size_t i = 0; i < frames; ++i) {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
        return;
    }
    for (std::size_t c = 0; c < count; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            out[i * count + c] = channels[c][i];
}

// One part's plug-in and its place in the part's event list.
class PartPlayer {
public:
    PartPlayer(const Part& part, int channels, std::int32_t blockSize)
        : part_(part), events_(kMaxEventsPerCall) {
        const vst2::AEffect* effect = part.plugin->effect();
        inputs_.assign(std::size_t(std::max(effect->numInputs, 0)),
                       std::vector<float>(std::size_t(blockSize), 0.0f));
        outputs_.assign(std::size_t(channels), std::vector<float>(std::size_t(blockSize), 0.0f));
        inputPointers_.resize(inputs_.size() + 1, nullptr);
        outputPointers_.resize(outputs_.size() + 1, nullptr);
        replacing_ = (effect->flags & vst2::effFlagsCanReplacing) && effect->processReplacing;
    }

    // Renders frames [start, start + count) of the song into the part's buffers.
    void renderBlock(std::int64_t start, std::int32_t count) {
        // The host records every call the plug-in makes on it (tests read the record); over a
        // long render that record would only grow, so each block starts it afresh.
        part_.plugin->clearCalls();
        const std::vector<TimedEvent>& list = part_.track->events;
        const std::int64_t end = start + count;
        std::int64_t at = start;
        while (at < end) {
            // Program switches due now come before the notes at the same frame.
            while (next_ < list.size() && list[next_].kind == TimedEvent::Kind::program &&
                   list[next_].frame <= at) {
                switchProgram(list[next_]);
                ++next_;
            }
            std::int64_t stop = end;
            std::size_t taken = 0;
            std::size_t scan = next_;
            for (; scan < list.size() && list[scan].frame < stop; ++scan) {
                if (list[scan].kind == TimedEvent::Kind::program) {
                    stop = std::max(list[scan].frame, at + 1);
                    break;
                }
                if (taken >= kMaxEventsPerCall && list[scan].frame > at) {
                    stop = list[scan].frame;
                    break;
                }
                ++taken;
            }
            events_.clear();
            while (next_ < list.size() && list[next_].kind == TimedEvent::Kind::midi &&
                   list[next_].frame < stop) {
                const TimedEvent& e = list[next_++];
                const std::int64_t offset = std::max<std::int64_t>(e.frame - at, 0);
                events_.add(vst2::VstInt32(offset), e.bytes[0], e.bytes[1], e.bytes[2]);
            }
            const std::int32_t frames = std::int32_t(stop - at);
            for (std::size_t i = 0; i < inputs_.size(); ++i)
                inputPointers_[i] = inputs_[i].data();
            for (std::size_t c = 0; c < outputs_.size(); ++c)
                outputPointers_[c] = outputs_[c].data() + (at - start);
            if (!replacing_)
                for (auto& channel : outputs_)
                    std::fill_n(channel.data() + (at - start), frames, 0.0f);
            if (events_.size() > 0)
                part_.plugin->processEvents(events_.get());
            if (replacing_)
                part_.plugin->processReplacing(inputPointers_.data(), outputPointers_.data(),
                                               frames);
            else
                part_.plugin->process(inputPointers_.data(), outputPointers_.data(), frames);
            at = stop;
        }
    }

    const std::vector<std::vector<float>>& outputs() const { return outputs_; }
    float gain() const { return part_.track->gain; }

private:
    void switchProgram(const TimedEvent& event) {
        if (event.program < 0)
            return;
        part_.plugin->dispatch(vst2::effSetProgram, 0, event.program);
        for (const auto& [index, value] : part_.overrides)
            part_.plugin->setParameter(index, value);
    }

    const Part& part_;
    host::MidiEvents events_;
    std::size_t next_ = 0;
    bool replacing_ = true;
    std::vector<std::vector<float>> inputs_;
    std::vector<std::vector<float>> outputs_;
    std::vector<float*> inputPointers_;
    std::vector<float*> outputPointers_;
};

} // namespace

bool renderParts(const std::vector<Part>& parts, const RenderSettings& settings,
                 const FrameSink& sink, const Progress& progress, RenderResult& result,
                 std::string& error) {
    result = RenderResult{};
    if (parts.empty()) {
        error = "nothing to render";
        return false;
    }
    const int channels = parts.front().plugin->effect()->numOutputs;
    std::vector<PartPlayer> players;
    players.reserve(parts.size());
    std::int64_t songFrames = 0;
    for (const Part& part : parts) {
        players.emplace_back(part, channels, settings.blockSize);
        songFrames = std::max(songFrames, part.track->endFrame);
        if (!part.track->events.empty())
            songFrames = std::max(songFrames, part.track->events.back().frame + 1);
    }
    result.songFrames = songFrames;
    const std::int64_t tailLimit =
        std::int64_t(std::llround(settings.tailSeconds * settings.sampleRate));
    const std::int64_t quietNeeded =
        std::int64_t(std::llround(kSilenceSeconds * settings.sampleRate));
    const float quietLevel = float(std::pow(10.0, kSilenceDbfs / 20.0));

    // The mix of all parts, one buffer per channel; a single part at unit gain is read directly.
    const bool direct = players.size() == 1 && players.front().gain() == 1.0f;
    std::vector<std::vector<float>> mix(std::size_t(channels),
                                        std::vector<float>(std::size_t(settings.blockSize)));
    std::vector<const float*> channelData(static_cast<std::size_t>(channels));
    std::vector<float> interleaved(std::size_t(settings.blockSize) * std::size_t(channels));
    // CPU time in the process calls. Reading this thread's CPU clock is a system call of about a
    // microsecond, a noticeable share of a block's work, while the monotonic clock costs tens of
    // nanoseconds. So the calls are timed on the monotonic clock, and that time is scaled by the
    // share of the whole render during which this thread held a CPU (it only loses time to
    // preemption; the plug-in runs in this one thread).
    const double renderWallStart = clockSeconds(CLOCK_MONOTONIC);
    const double renderCpuStart = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
    double secondsInCalls = 0.0;
    std::int64_t position = 0;
    std::int64_t quietRun = 0;
    bool finished = false;
    while (!finished) {
        // Whole blocks throughout, as a host plays them; the end of the song or of the tail limit
        // only decides how much of the last block is kept.
        const std::int32_t count = settings.blockSize;
        const std::int64_t room = songFrames + tailLimit - position;
        if (room <= 0)
            break;
        // One reading per block: building the event lists between the calls takes nanoseconds.
        const double before = clockSeconds(CLOCK_MONOTONIC);
        for (PartPlayer& player : players)
            player.renderBlock(position, count);
        secondsInCalls += clockSeconds(CLOCK_MONOTONIC) - before;

        std::int64_t keep = std::min<std::int64_t>(count, room);
        const std::size_t frames = std::size_t(keep);
        for (std::size_t c = 0; c < std::size_t(channels); ++c) {
            if (direct) {
                channelData[c] = players.front().outputs()[c].data();
                continue;
            }
            float* sum = mix[c].data();
            std::fill_n(sum, frames, 0.0f);
            for (const PartPlayer& player : players) {
                const float gain = player.gain();
                const float* out = player.outputs()[c].data();
                for (std::size_t i = 0; i < frames; ++i)
                    sum[i] += gain * out[i];
            }
            channelData[c] = sum;
        }
        interleave(channelData, frames, interleaved.data());
        // In the tail: the first frame at which the output has been quiet long enough ends it.
        // Samples that are not finite count as the silence they are written as.
        const std::int64_t tailFrom = std::max<std::int64_t>(songFrames - position, 0);
        for (std::int64_t i = tailFrom; i < keep; ++i) {
            float loudest = 0.0f;
            for (int c = 0; c < channels; ++c) {
                const float sample = interleaved[std::size_t(i) * std::size_t(channels) + c];
                if (std::isfinite(sample))
                    loudest = std::max(loudest, std::fabs(sample));
            }
            quietRun = loudest < quietLevel ? quietRun + 1 : 0;
            if (quietRun >= quietNeeded) {
                keep = i + 1;
                finished = true;
                break;
            }
        }
        const std::size_t samples = std::size_t(keep) * std::size_t(channels);
        float peak = peakOf(interleaved.data(), samples);
        const bool nonFinite = peak < 0.0f;
        if (nonFinite) {
            peak = 0.0f;
            for (std::size_t i = 0; i < samples; ++i) {
                if (!std::isfinite(interleaved[i])) {
                    ++result.nonFinite;
                    interleaved[i] = 0.0f;
                }
                peak = std::max(peak, std::fabs(interleaved[i]));
            }
        }
        result.peak = std::max(result.peak, peak);
        if (keep > 0 && !sink(interleaved.data(), keep, error))
            return false;
        if (settings.keepMono) {
            const std::size_t first = result.mono.size();
            result.mono.resize(first + std::size_t(keep));
            for (std::size_t i = 0; i < std::size_t(keep); ++i) {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                    sum += interleaved[i * std::size_t(channels) + std::size_t(c)];
                result.mono[first + i] = sum / float(channels);
            }
        }
        position += keep;
        if (progress)
            progress(position, songFrames, position > songFrames);
    }
    const double renderWall = clockSeconds(CLOCK_MONOTONIC) - renderWallStart;
    const double renderCpu = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - renderCpuStart;
    const double runningShare = renderWall > 0.0 ? std::min(1.0, renderCpu / renderWall) : 1.0;
    result.cpuSeconds = secondsInCalls * runningShare;
    result.frames = position;
    result.tailCut = !finished && tailLimit > 0;
    return true;
}

} // namespace render
