// The tuning table: the pitch each MIDI note takes in the engine's pitch path, and the hand-over
// of a new table from the thread that builds it to the audio thread.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace talvo {

struct TuningTable {
    static constexpr int kNotes = 128;
    // The pitch of 440 Hz: the engine's twelve-tone scale puts A4 (note 69) at 6900 cents. A
    // frequency f takes 6900 + 1200 log2(f / 440) cents, so that a tuning stating A4 = 440 Hz
    // plays where the untuned engine plays A4 (0 cents is 8.175 Hz, a sixth of a cent below
    // the 440 Hz scale's note 0).
    static constexpr double kReferencePitch = 6900.0; // cents
    static constexpr double kReferenceHz = 440.0;
    // Tuned pitches are kept within this many cents of 0: far beyond hearing either way, and
    // where a float still resolves a hundredth of a cent (the glide steps whole cents).
    static constexpr float kPitchLimit = 100000.0f;

    // The engine's pitch of a frequency in Hz (cents), before the limit.
    static double pitchOfFrequency(double hz) {
        return kReferencePitch + 1200.0 * std::log2(hz / kReferenceHz);
    }
    // A pitch held within kPitchLimit; NaN takes the lower end.
    static float limitedPitch(double cents) {
        if (!(cents >= -kPitchLimit))
            return -kPitchLimit;
        return static_cast<float>(cents > kPitchLimit ? kPitchLimit : cents);
    }

    // Twelve-tone equal temperament, exactly the pitches the MIDI intake gives untuned notes.
    constexpr TuningTable() : pitch(), mapped() {
        for (int n = 0; n < kNotes; ++n) {
            pitch[n] = static_cast<float>(n) * 100.0f;
            mapped[n] = true;
        }
    }

    // Whether a pitch lies between whole cents: the engine's oscillators then keep the
    // fractions (the equal temperament's pitches are all whole).
    bool hasFractions() const;

    float pitch[kNotes]; // cents; finite, within kPitchLimit
    bool mapped[kNotes]; // false: the key plays nothing
};

inline constexpr TuningTable kEqualTemperament{};

// A triple buffer: the writer fills a slot of its own and swaps it into the middle; the audio
// thread swaps the middle into its front slot when a fresh table waits. Neither side allocates,
// the reader never locks or waits, and a table is never written while the reader uses it.
class TuningExchange {
public:
    // Any thread but the audio thread; writers are serialised among themselves.
    void publish(const TuningTable& table);
    // The audio thread: the latest table published (the equal temperament before any).
    const TuningTable& current();
    // The audio thread: whether the table current() gave last has fractions of a cent, found
    // when it was published.
    bool currentHasFractions() const { return fractions_[front_]; }

private:
    static constexpr std::uint8_t kSlotMask = 3;
    static constexpr std::uint8_t kFresh = 4;

    TuningTable slots_[3];
    bool fractions_[3] = {}; // of each slot's table
    std::mutex writing_;
    std::uint8_t back_ = 0; // the writer's slot
    std::atomic<std::uint8_t> middle_{1};
    std::uint8_t front_ = 2; // the reader's slot
};

} // namespace talvo
