// The fixed signal graph: 24 signals (18 of them in buffers), 37 port lists and 19 module
// instances, built once, with the render pass that runs them for every host block.
#pragma once

#include "engine/envelope.h"
#include "engine/filter.h"
#include "engine/lfo.h"
#include "engine/mixing.h"
#include "engine/module_id.h"
#include "engine/oscillator.h"
#include "engine/pitch.h"
#include "engine/relaxed.h"
#include "engine/signal.h"

#include <atomic>
#include <cstdint>

namespace talvo {

// What the render pass needs from outside the engine, once per slice of a host block.
class ControlSource {
public:
    // Fills frames 0 .. sliceFrames-1 of the control signals with host frames
    // sliceStart .. sliceStart+sliceFrames-1 of a block of blockFrames frames. For a slice the
    // render pass skips, every pointer of `out` is null: the events and the sleep count move
    // on over its frames just the same, but nothing is written (nothing would read it).
    virtual void distribute(std::int32_t sliceStart, std::int32_t sliceFrames,
                            std::int32_t blockFrames, const ControlSignals& out) = 0;
    // True when the released voice has been silent long enough to skip the slice.
    virtual bool voiceAsleep() const = 0;

protected:
    ~ControlSource() = default;
};

class Engine final : public ModuleSettings {
public:
    // Largest buffer the engine allocates, in frames. A host block size above it (or a host
    // call with more frames than the block size) is rendered in slices of at most this many
    // frames, which gives the same output as smaller host blocks. Small, so that the buffers
    // of an instance stay small whatever the host's block size; a multiple of the modules'
    // chunks of frames, so that slicing moves none of their chunk boundaries.
    static constexpr std::int32_t kMaxBufferFrames = 256;
    // Whether the voice sleeps is asked once per this many frames of a host call.
    static constexpr std::int32_t kSleepCheckFrames = 8192;

    Engine() = default;
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Allocates buffers, port lists and modules and sets the modules up for the rate. Every
    // failed allocation puts the engine in its error state; construction goes on regardless.
    void build(std::int32_t blockSize, float sampleRate);

    // Resume with a block size that differs from the current one: clears the error state,
    // frees and allocates the buffers again and rewires the port lists.
    void reallocate(std::int32_t blockSize, float sampleRate);
    // A new block size taken over on the audio thread: the buffers stay as they are (the render
    // pass slices longer blocks) until reallocate() runs outside the render pass.
    void adoptBlockSize(std::int32_t newBlockSize) { blockSize = newBlockSize; }
    bool reallocationPending() const;
    // Stores the rate and gives it to every module that depends on it. In the render pass the
    // shared tables of a new rate are not taken (that locks and may allocate): the filter then
    // computes its coefficients without them until the next set-up outside the render pass.
    void setupSampleRate(float sampleRate, bool inRenderPass = false);

    // Something outside the engine that the render pass needs could not be built (the MIDI
    // intake's velocity table). Like a missing module, it counts as a failed allocation, and
    // nothing clears it.
    void markIncomplete() {
        incomplete = true;
        error = -1;
    }

    // Notes may come with pitches between whole cents (a tuning's): from now on the oscillators
    // keep the fraction of the glided pitch. Whole-cent pitches play as they did. On the audio
    // thread, where notes are taken.
    void keepNoteFractions() { noteFractions = true; }

    // The current values of "Osc 1/2/3 on/off" and "Noise on/off"; read once per slice.
    void bindSwitches(const Relaxed<float>* osc1On, const Relaxed<float>* osc2On,
                      const Relaxed<float>* osc3On, const Relaxed<float>* noiseOn);

    // The render pass: process (adding) or processReplacing (replacing). outputs holds two
    // host arrays of at least `frames` floats each.
    void render(float* const* outputs, std::int32_t frames, bool adding, ControlSource& source);

    void setModuleValue(ModuleId module, std::int32_t index, float value) override;

    // 0 = ready, -1 = an allocation failed.
    std::int32_t engineError() const { return error; }
    // Construction left something missing: the engine never renders nor takes MIDI.
    bool constructionIncomplete() const { return incomplete; }
    bool operational() const { return error == 0 && !incomplete; }

    std::int32_t engineBlockSize() const { return blockSize; }
    float engineSampleRate() const { return sampleRate; }
    float inverseSampleRate() const { return inverseRate; }
    std::int32_t bufferFrames() const { return capacity; }

private:
    enum Buffer : int {
        notePitch,
        velocity,
        velocityGain,
        modWheel,
        pitchBend,
        gate,
        glidedPitch,
        lfo1Out,
        lfo2Out,
        filterEnvOut,
        ampEnvOut,
        oscPitch1,
        oscPitch2,
        oscPitch3,
        pwm1,
        pwm2,
        pwm3,
        osc1Out,
        osc2Out,
        osc3Out,
        noiseOut,
        mixOut,
        cutoffMod,
        filterOut,
        kBufferCount,
        kHostOutput = -1, // a port the render pass points at a host output array
    };

    enum List : int {
        glideIn,
        lfo1In,
        lfo2In,
        pitchMixer1In,
        pitchMixer2In,
        pitchMixer3In,
        gain1In,
        gain2In,
        gain3In,
        osc1In,
        osc2In,
        osc3In,
        mixerIn,
        ampEnvelopeIn,
        filterEnvelopeIn,
        cutoffMixerIn,
        filterIn,
        outputStageIn,
        pitchMixer1Out,
        pitchMixer2Out,
        pitchMixer3Out,
        gain1Out,
        gain2Out,
        gain3Out,
        osc1OutList,
        osc2OutList,
        osc3OutList,
        noiseOutList,
        glideOut,
        hostOutputs,
        filterOutList,
        ampEnvelopeOut,
        filterEnvelopeOut,
        cutoffMixerOut,
        lfo1OutList,
        lfo2OutList,
        mixerOut,
        kListCount,
    };

    // Whether `Port` names the ports of `list`: its module type's inputs or outputs.
    template <class Port> static constexpr bool listTakes(List list);

    // One row of the wiring: a port of a module instance and the buffer it reads or writes.
    struct Connection {
        List list;
        std::int32_t port;
        std::int32_t portCount; // ports on that side of the module type
        bool portOfList;        // `port` is one of the list's own module type
        Buffer buffer;

        template <class Port>
        constexpr Connection(List to, Port named, Buffer from)
            : list(to), port(static_cast<std::int32_t>(named)), portCount(kPortCount<Port>),
              portOfList(listTakes<Port>(to)), buffer(from) {}
    };
    static const Connection kWiring[];
    // Every row names a port its list has and a buffer, and every port of every list is wired
    // exactly once.
    static constexpr bool wiringComplete();

    // The oscillators' pitches and width offsets: each oscillator computes its pitch mixer's sum
    // and its gain's product itself, frame by frame, so no buffer holds them (their ports are
    // wired to none, and those modules' processBlock is not run by the render pass).
    static constexpr bool computedInPlace(Buffer buffer) {
        return buffer == oscPitch1 || buffer == oscPitch2 || buffer == oscPitch3 ||
               buffer == pwm1 || buffer == pwm2 || buffer == pwm3;
    }

    // Takes the block size and rate, clears the error state and allocates the buffers.
    void allocateBuffers(std::int32_t newBlockSize, float newSampleRate);
    void freeBuffers();
    void wirePortLists();
    void constructModules();
    void renderSlice(float* left, float* right, std::int32_t frames, bool adding);
    // The running oscillators' pitch paths for the switches in `runs` (bit n: oscillator n+1),
    // read from the port lists and the pitch mixers' and gains' settings.
    void readPitchPaths(unsigned runs);
    template <class T, class... Args> void construct(T*& module, Args... args);

    std::int32_t error = 0;
    bool incomplete = false;
    bool noteFractions = false;
    std::int32_t blockSize = 0;
    std::int32_t capacity = 0; // frames each buffer holds
    // Stored by resume, read by setParameter on any thread (times depend on the rate).
    Relaxed<float> sampleRate = 44100.0f;
    Relaxed<float> inverseRate = 1.0f / 44100.0f;

    SignalBuffer* buffers[kBufferCount] = {};
    PortList* lists[kListCount] = {};

    const Relaxed<float> off = 0.0f;
    const Relaxed<float>* oscillatorOn[3] = {&off, &off, &off};
    const Relaxed<float>* noiseOn = &off;

    // Moved by every setting stored through setModuleValue, after the value (release). The
    // render pass loads it (acquire) before it reads the settings it keeps, and reads them
    // again only when it moved since: a setting stored while they are read moves it once more,
    // so the next slice reads them again.
    std::atomic<std::uint32_t> settingsChanges{0};
    // The pitch paths the render pass keeps from slice to slice, with the count and the
    // switches they were read at; kPathsUnread until read (and after the port lists change).
    static constexpr unsigned kPathsUnread = ~0u;
    std::uint32_t pathsChanges = 0;
    unsigned pathsRuns = kPathsUnread;
    PitchPath paths[3];
    PitchPathSet pathSet;

    PitchMixer* pitchMixer[3] = {};
    Gain* gain[3] = {};
    Oscillator* osc[3] = {};
    Noise* noise = nullptr;
    Glide* glide = nullptr;
    OutputStage* outputStage = nullptr;
    Filter* filter = nullptr;
    Envelope* ampEnvelope = nullptr;
    Envelope* filterEnvelope = nullptr;
    CutoffMixer* cutoffMixer = nullptr;
    Lfo* lfo1 = nullptr;
    Lfo* lfo2 = nullptr;
    Mixer* mixer = nullptr;
};

} // namespace talvo
