/*
 * Writes float frames to a WAV file through libsndfile, on top of a pending file that gets its
 * final name at commit. A non-null sound_ means the output is open, and write and commit refuse to
 * work without it. Commit closes the sound before it commits the file; a render abandoned earlier
 * ends in discard.
 */
#include "wav_output.h"

#include <sndfile.h>

namespace render {

// Matching is exact, so "Float" is refused, and `format` is then left unchanged.
bool parseSampleFormat(const std::string& text, SampleFormat& format) {
    if (text == "16") {
        format = SampleFormat::pcm16;
    } else if (text == "24") {
        format = SampleFormat::pcm24;
    } else if (text == "float" || text == "32f" || text == "f32") {
        format = SampleFormat::float32;
    } else {
        return false;
    }
    return true;
}

const char* sampleFormatName(SampleFormat format) {
    switch (format) {
    case SampleFormat::pcm16:
        return "16-bit";
    case SampleFormat::pcm24:
        return "24-bit";
    case SampleFormat::float32:
        return "32-bit float";
    }
    return "";
}

WavOutput::~WavOutput() {
    discard();
}

bool WavOutput::open(const std::string& path, int channels, int sampleRate, SampleFormat format,
                     std::string& error) {
    discard();
    path_ = path;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (format == SampleFormat::pcm16   ? SF_FORMAT_PCM_16
                                   : format == SampleFormat::pcm24 ? SF_FORMAT_PCM_24
                                                                   : SF_FORMAT_FLOAT);
    // Checked before the file is created, so an impossible setting such as 0 channels leaves
    // nothing on disk.
    if (!sf_format_check(&info)) {
        error = path + ": libsndfile cannot write this WAV format";
        return false;
    }
    if (!file_.create(path, error))
        return false;
    sound_ = sf_open_fd(file_.descriptor(), SFM_WRITE, &info, SF_TRUE);
    if (!sound_) {
        error = path + ": " + sf_strerror(nullptr);
        discard();
        return false;
    }
    file_.releaseDescriptor(); // libsndfile closes it
    // The peak chunk of float files carries the time of writing; without it the same render
    // gives the same bytes.
    sf_command(sound_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Float files keep samples beyond full scale, so 1.5 stays 1.5; in 16-bit it becomes 32767.
    if (format != SampleFormat::float32)
        sf_command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool WavOutput::write(const float* interleaved, std::int64_t frames, std::string& error) {
    if (!sound_) {
        error = path_ + ": not open";
        return false;
    }
    if (frames <= 0)
        return true;
    // Counts frames, not samples: 512 stereo frames read 1024 floats.
    if (sf_writef_float(sound_, interleaved, frames) != frames) {
        error = path_ + ": write error: " + sf_strerror(sound_);
        return false;
    }
    return true;
}

bool WavOutput::commit(std::string& error) {
    if (!sound_) {
        error = path_ + ": not open";
        return false;
    }
    const int result = sf_close(sound_);
    // Cleared before the result is checked, because the handle is gone even after a failed close
    // and discard would close it again.
    sound_ = nullptr;
    if (result != 0) {
        error = path_ + ": write error: " + sf_error_number(result);
        file_.discard();
        return false;
    }
    return file_.commit(error);
}

void WavOutput::discard() {
    if (sound_) {
        sf_close(sound_);
        sound_ = nullptr;
    }
    file_.discard();
}

} // namespace render
