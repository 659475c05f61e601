#include "renderer.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace render {
namespace {

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One part's plug-in and its place in the part's event list.
class PartPlayer {
public:
    PartPlayer(const Part& part, int channels, std::int32_t blockSize)
        : part_(part), events_(kMaxEventsPerCall), channels_(channels) {
        const vst2::AEffect* effect = part.plugin->effect();
        inputs_.assign(std::size_t(std::max(effect->numInputs, 0)),
                       std::vector<float>(std::size_t(blockSize), 0.0f));
        outputs_.assign(std::size_t(channels), std::vector<float>(std::size_t(blockSize), 0.0f));
        inputPointers_.resize(inputs_.size() + 1, nullptr);
        outputPointers_.resize(outputs_.size() + 1, nullptr);
        replacing_ = (effect->flags & vst2::effFlagsCanReplacing) && effect->processReplacing;
    }

    // Renders frames [start, start + count) of the song into the part's buffers.
    void renderBlock(std::int64_t start, std::int32_t count, double& cpuSeconds) {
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
            const double before = threadCpuSeconds();
            if (events_.size() > 0)
                part_.plugin->processEvents(events_.get());
            if (replacing_)
                part_.plugin->processReplacing(inputPointers_.data(), outputPointers_.data(),
                                               frames);
            else
                part_.plugin->process(inputPointers_.data(), outputPointers_.data(), frames);
            cpuSeconds += threadCpuSeconds() - before;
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
    int channels_;
    std::size_t next_ = 0;
    bool replacing_ = true;
    std::vector<std::vector<float>> inputs_;
    std::vector<std::vector<float>> outputs_;
    std::vector<float*> inputPointers_;
    std::vector<float*> outputPointers_;
};

} // namespace

bool renderParts(const std::vector<Part>& parts, const RenderSettings& settings, WavOutput& wav,
                 const Progress& progress, RenderResult& result, std::string& error) {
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
    const std::int64_t tailLimit = std::int64_t(std::llround(settings.tailSeconds * settings.sampleRate));
    const std::int64_t quietNeeded = std::int64_t(std::llround(kSilenceSeconds * settings.sampleRate));
    const float quietLevel = float(std::pow(10.0, kSilenceDbfs / 20.0));

    std::vector<float> interleaved(std::size_t(settings.blockSize) * channels);
    std::int64_t position = 0;
    std::int64_t quietRun = 0;
    bool finished = false;
    while (!finished) {
        // Whole blocks throughout, as a host plays them; the end of the song or of the tail limit
        // only decides how much of the last block is kept.
        const std::int64_t count = settings.blockSize;
        const std::int64_t room = songFrames + tailLimit - position;
        if (room <= 0)
            break;
        for (PartPlayer& player : players)
            player.renderBlock(position, std::int32_t(count), result.cpuSeconds);

        std::int64_t keep = std::min(count, room);
        for (std::int64_t i = 0; i < keep; ++i) {
            float loudest = 0.0f;
            for (int c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (const PartPlayer& player : players)
                    sum += player.gain() * player.outputs()[std::size_t(c)][std::size_t(i)];
                if (!std::isfinite(sum)) {
                    ++result.nonFinite;
                    sum = 0.0f;
                }
                interleaved[std::size_t(i) * channels + c] = sum;
                loudest = std::max(loudest, std::fabs(sum));
            }
            result.peak = std::max(result.peak, loudest);
            if (position + i >= songFrames) {
                quietRun = loudest < quietLevel ? quietRun + 1 : 0;
                if (quietRun >= quietNeeded) {
                    keep = i + 1;
                    finished = true;
                    break;
                }
            }
        }
        if (!wav.write(interleaved.data(), keep, error))
            return false;
        if (settings.keepMono)
            for (std::int64_t i = 0; i < keep; ++i) {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                    sum += interleaved[std::size_t(i) * channels + c];
                result.mono.push_back(sum / float(channels));
            }
        position += keep;
        if (progress)
            progress(position, songFrames, position > songFrames);
    }
    result.frames = position;
    result.tailCut = !finished && tailLimit > 0;
    return true;
}

} // namespace render
