// WAV output through libsndfile, written to a temporary name and renamed when complete.
#pragma once

#include "presets/output_file.h"

#include <cstdint>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace render {

enum class SampleFormat { pcm16, pcm24, float32 };

// "16", "24", "float" (also "32f", "f32"); false for anything else.
bool parseSampleFormat(const std::string& text, SampleFormat& format);
const char* sampleFormatName(SampleFormat format);

class WavOutput {
public:
    WavOutput() = default;
    ~WavOutput(); // discards an uncommitted file
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;

    bool open(const std::string& path, int channels, int sampleRate, SampleFormat format,
              std::string& error);
    // Interleaved frames. Integer formats clip at full scale rather than wrap.
    bool write(const float* interleaved, std::int64_t frames, std::string& error);
    bool commit(std::string& error);
    void discard();

private:
    PendingFile file_;
    SNDFILE* sound_ = nullptr;
    std::string path_;
};

} // namespace render
