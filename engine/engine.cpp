/*
 * Renders a voice by passing short runs of samples through a fixed graph of modules, connected by
 * a table that is checked at compile time. build() allocates buffers and port lists, copies the
 * table's buffer pointers into the lists, then creates the modules; a failed allocation is
 * recorded and keeps render() from running the graph. During a render pass the ControlSource fills
 * the control buffers, and renderSlice() runs the modules from pitch to output stage. Settings
 * enter through setModuleValue(), whose counter tells the render pass to refresh what it keeps.
 * Replacing the buffers requires rewiring the lists before the next render.
 */
#include "engine/engine.h"

#include "engine/allocation.h"

#include <algorithm>
#include <type_traits>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
// Left undefined on other targets, where `#if` reads the name as 0 and the guard below becomes an
// empty class that changes no floating-point mode.
#define TALVO_HAS_MXCSR 1
#endif

namespace talvo {

namespace {

// Flush-to-zero and denormals-are-zero for the length of a render pass; the host's own mode is
// restored afterwards. Decaying signals carry their own anti-denormal offset, this covers the
// rest of the arithmetic.
class DenormalGuard {
public:
#if TALVO_HAS_MXCSR
    // Bit 15 and bit 6 of MXCSR, the SSE control register. They are ORed into the saved value, so
    // the host's rounding mode and exception masks stay in force during the pass.
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    DenormalGuard() : saved(_mm_getcsr()) {
        _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero);
    }
    // Writes back the whole saved register, so exception flags raised during the pass are dropped
    // along with the two mode bits. MXCSR belongs to the thread, so the guard has to be destroyed
    // on the thread that made it.
    ~DenormalGuard() {
        _mm_setcsr(saved);
    }

private:
    unsigned saved;
#else
    DenormalGuard() = default;
#endif
};

const PortList kNoInputs{};
// What a skipped slice gets from the distribution: nothing is written.
const ControlSignals kNoControls{};

using GlideIn = Glide::Input;
using GlideOut = Glide::Output;
using LfoIn = Lfo::Input;
using LfoOut = Lfo::Output;
using PitchMixerIn = PitchMixer::Input;
using PitchMixerOut = PitchMixer::Output;
using GainIn = Gain::Input;
using GainOut = Gain::Output;
using OscIn = Oscillator::Input;
using OscOut = Oscillator::Output;
using NoiseOut = Noise::Output;
using MixerIn = Mixer::Input;
using MixerOut = Mixer::Output;
using EnvIn = Envelope::Input;
using EnvOut = Envelope::Output;
using CutoffMixerIn = CutoffMixer::Input;
using CutoffMixerOut = CutoffMixer::Output;
using FilterIn = Filter::Input;
using FilterOut = Filter::Output;
using OutputIn = OutputStage::Input;
using OutputOut = OutputStage::Output;

// Setting `index` of `module`, the instance `id` names.
template <ModuleId id, class Module>
void sendSetting(Module* module, std::int32_t index, float value) {
    // Checks the module's type, not which instance was passed: ModuleId::lfo1 with a filter
    // pointer fails to compile, but ModuleId::lfo1 with the lfo2 pointer would not.
    static_assert(isSettingOf<typename Module::Setting>(id), "the instance is of the id's type");
    // A module whose allocation failed is null, and a setting sent to it is dropped.
    if (module)
        module->setValue(static_cast<typename Module::Setting>(index), value);
}

} // namespace

// Lets the compiler reject a wiring row that pairs a list with another module type's port enum.
// The row {glideIn, LfoIn::gate, gate} would get false here, which Connection stores in portOfList
// and wiringComplete() turns into a failed build. Lists of the same type are not told apart:
// lfo1In and lfo2In both take Lfo::Input. A new list needs a case here, or its rows are refused.
template <class Port> constexpr bool Engine::listTakes(List list) {
    switch (list) {
    case glideIn:
        return std::is_same_v<Port, Glide::Input>;
    case glideOut:
        return std::is_same_v<Port, Glide::Output>;
    case lfo1In:
    case lfo2In:
        return std::is_same_v<Port, Lfo::Input>;
    case lfo1OutList:
    case lfo2OutList:
        return std::is_same_v<Port, Lfo::Output>;
    case pitchMixer1In:
    case pitchMixer2In:
    case pitchMixer3In:
        return std::is_same_v<Port, PitchMixer::Input>;
    case pitchMixer1Out:
    case pitchMixer2Out:
    case pitchMixer3Out:
        return std::is_same_v<Port, PitchMixer::Output>;
    case gain1In:
    case gain2In:
    case gain3In:
        return std::is_same_v<Port, Gain::Input>;
    case gain1Out:
    case gain2Out:
    case gain3Out:
        return std::is_same_v<Port, Gain::Output>;
    case osc1In:
    case osc2In:
    case osc3In:
        return std::is_same_v<Port, Oscillator::Input>;
    case osc1OutList:
    case osc2OutList:
    case osc3OutList:
        return std::is_same_v<Port, Oscillator::Output>;
    case noiseOutList:
        return std::is_same_v<Port, Noise::Output>;
    case mixerIn:
        return std::is_same_v<Port, Mixer::Input>;
    case mixerOut:
        return std::is_same_v<Port, Mixer::Output>;
    case ampEnvelopeIn:
    case filterEnvelopeIn:
        return std::is_same_v<Port, Envelope::Input>;
    case ampEnvelopeOut:
    case filterEnvelopeOut:
        return std::is_same_v<Port, Envelope::Output>;
    case cutoffMixerIn:
        return std::is_same_v<Port, CutoffMixer::Input>;
    case cutoffMixerOut:
        return std::is_same_v<Port, CutoffMixer::Output>;
    case filterIn:
        return std::is_same_v<Port, Filter::Input>;
    case filterOutList:
        return std::is_same_v<Port, Filter::Output>;
    case outputStageIn:
        return std::is_same_v<Port, OutputStage::Input>;
    case hostOutputs:
        return std::is_same_v<Port, OutputStage::Output>;
    case kListCount:
        break;
    }
    return false;
}

// Inputs and outputs of every module instance, one row per port.
constexpr Engine::Connection Engine::kWiring[] = {
    {glideIn, GlideIn::notePitch, notePitch},
    {glideIn, GlideIn::gate, gate},
    {lfo1In, LfoIn::gate, gate},
    {lfo2In, LfoIn::gate, gate},
    {pitchMixer1In, PitchMixerIn::glidedPitch, glidedPitch},
    {pitchMixer1In, PitchMixerIn::lfo, lfo1Out},
    {pitchMixer1In, PitchMixerIn::pitchBend, pitchBend},
    {pitchMixer1In, PitchMixerIn::modWheel, modWheel},
    {pitchMixer2In, PitchMixerIn::glidedPitch, glidedPitch},
    {pitchMixer2In, PitchMixerIn::lfo, lfo1Out},
    {pitchMixer2In, PitchMixerIn::pitchBend, pitchBend},
    {pitchMixer2In, PitchMixerIn::modWheel, modWheel},
    {pitchMixer3In, PitchMixerIn::glidedPitch, glidedPitch},
    {pitchMixer3In, PitchMixerIn::lfo, lfo1Out},
    {pitchMixer3In, PitchMixerIn::pitchBend, pitchBend},
    {pitchMixer3In, PitchMixerIn::modWheel, modWheel},
    {gain1In, GainIn::lfo, lfo1Out},
    {gain2In, GainIn::lfo, lfo1Out},
    {gain3In, GainIn::lfo, lfo1Out},
    {osc1In, OscIn::pitch, oscPitch1},
    {osc1In, OscIn::pulseWidthOffset, pwm1},
    {osc2In, OscIn::pitch, oscPitch2},
    {osc2In, OscIn::pulseWidthOffset, pwm2},
    {osc3In, OscIn::pitch, oscPitch3},
    {osc3In, OscIn::pulseWidthOffset, pwm3},
    {mixerIn, MixerIn::osc1, osc1Out},
    {mixerIn, MixerIn::osc2, osc2Out},
    {mixerIn, MixerIn::osc3, osc3Out},
    {mixerIn, MixerIn::noise, noiseOut},
    {ampEnvelopeIn, EnvIn::gate, gate},
    {filterEnvelopeIn, EnvIn::gate, gate},
    {cutoffMixerIn, CutoffMixerIn::filterEnvelope, filterEnvOut},
    {cutoffMixerIn, CutoffMixerIn::lfo, lfo2Out},
    {cutoffMixerIn, CutoffMixerIn::velocity, velocity},
    {cutoffMixerIn, CutoffMixerIn::modWheel, modWheel},
    {cutoffMixerIn, CutoffMixerIn::pitchBend, pitchBend},
    {filterIn, FilterIn::audio, mixOut},
    {filterIn, FilterIn::cutoffModulation, cutoffMod},
    {outputStageIn, OutputIn::filtered, filterOut},
    {outputStageIn, OutputIn::ampEnvelope, ampEnvOut},
    {outputStageIn, OutputIn::velocityGain, velocityGain},
    {pitchMixer1Out, PitchMixerOut::pitch, oscPitch1},
    {pitchMixer2Out, PitchMixerOut::pitch, oscPitch2},
    {pitchMixer3Out, PitchMixerOut::pitch, oscPitch3},
    {gain1Out, GainOut::pulseWidthOffset, pwm1},
    {gain2Out, GainOut::pulseWidthOffset, pwm2},
    {gain3Out, GainOut::pulseWidthOffset, pwm3},
    {osc1OutList, OscOut::audio, osc1Out},
    {osc2OutList, OscOut::audio, osc2Out},
    {osc3OutList, OscOut::audio, osc3Out},
    {noiseOutList, NoiseOut::noise, noiseOut},
    {glideOut, GlideOut::pitch, glidedPitch},
    {hostOutputs, OutputOut::first, kHostOutput},
    {hostOutputs, OutputOut::second, kHostOutput},
    {filterOutList, FilterOut::audio, filterOut},
    {ampEnvelopeOut, EnvOut::level, ampEnvOut},
    {filterEnvelopeOut, EnvOut::level, filterEnvOut},
    {cutoffMixerOut, CutoffMixerOut::cutoffModulation, cutoffMod},
    {lfo1OutList, LfoOut::value, lfo1Out},
    {lfo2OutList, LfoOut::value, lfo2Out},
    {mixerOut, MixerOut::mix, mixOut},
};

// Runs at compile time in two passes: the first checks each row by itself, the second counts how
// often each port of each list is wired. A buffer is checked for being in range, not for being the
// right one for its port.
constexpr bool Engine::wiringComplete() {
    for (const Connection& connection : kWiring) {
        const bool knownBuffer = connection.buffer == kHostOutput ||
                                 (connection.buffer >= 0 && connection.buffer < kBufferCount);
        // These bounds have to hold before the second pass, which uses the port as an index into
        // an array of kMaxPorts counters.
        if (!connection.portOfList || connection.port < 0 ||
            connection.port >= connection.portCount || connection.portCount > PortList::kMaxPorts ||
            !knownBuffer)
            return false;
    }
    for (int list = 0; list < kListCount; ++list) {
        int wired[PortList::kMaxPorts] = {};
        int portCount = 0;
        for (const Connection& connection : kWiring) {
            if (connection.list != list)
                continue;
            portCount = connection.portCount;
            ++wired[connection.port];
        }
        // No row names this list, so its port count is unknown and its ports would stay unwired.
        if (portCount == 0)
            return false;
        // Zero means a forgotten port; two means a later row would overwrite an earlier one in
        // wirePortLists(). For example, pitchMixer1In has four ports and four rows: without its
        // pitchBend row that counter stays 0 and the build stops.
        for (int port = 0; port < portCount; ++port)
            if (wired[port] != 1)
                return false;
    }
    return true;
}

// Also handles an engine that was built only in part or not at all: freeModule() skips null
// pointers, and the members start out null.
Engine::~Engine() {
    for (int n = 0; n < 3; ++n) {
        freeModule(pitchMixer[n]);
        freeModule(gain[n]);
        freeModule(osc[n]);
    }
    freeModule(noise);
    freeModule(glide);
    freeModule(outputStage);
    freeModule(filter);
    freeModule(ampEnvelope);
    freeModule(filterEnvelope);
    freeModule(cutoffMixer);
    freeModule(lfo1);
    freeModule(lfo2);
    freeModule(mixer);
    for (PortList*& list : lists) {
        engineFree(list);
        list = nullptr;
    }
    freeBuffers();
}

// The port lists still hold the freed addresses afterwards, so wirePortLists() must run before
// anything renders again.
void Engine::freeBuffers() {
    for (SignalBuffer*& buffer : buffers) {
        engineFree(buffer);
        buffer = nullptr;
    }
}

// Copies the current buffer pointers into the lists, so it has to run after every change of the
// buffers. Ports of signals computed in place get null, as do the host output ports, which
// renderSlice() fills in for each call.
void Engine::wirePortLists() {
    static_assert(wiringComplete(), "every port of every module instance is wired once");
    // The kept pitch paths hold buffer pointers read from these lists. The marker has all bits
    // set, while a real switch mask lies between 0 and 7, so the next slice is certain to read the
    // paths again.
    pathsRuns = kPathsUnread;
    for (const Connection& connection : kWiring) {
        PortList* list = lists[connection.list];
        if (!list)
            continue;
        list->length = connection.portCount;
        list->ports[connection.port] =
            connection.buffer == kHostOutput ? nullptr : buffers[connection.buffer];
    }
}

// A failure sets the flag and leaves the pointer null, and the caller goes on with the next
// module. Code that may run on an incomplete engine must therefore check module pointers.
template <class T, class... Args> void Engine::construct(T*& module, Args... args) {
    module = allocateModule<T>(args...);
    if (!module)
        incomplete = true;
}

void Engine::constructModules() {
    for (int n = 0; n < 3; ++n)
        construct(pitchMixer[n]);
    for (int n = 0; n < 3; ++n)
        construct(gain[n]);
    for (int n = 0; n < 3; ++n) {
        construct(osc[n]);
        // A module can exist and still not be ready for use; that counts the same as a failed
        // allocation.
        if (osc[n] && !osc[n]->ready())
            incomplete = true;
    }
    construct(noise);
    construct(glide);
    construct(outputStage);
    construct(filter);
    if (filter && !filter->ready())
        incomplete = true;
    construct(ampEnvelope);
    construct(filterEnvelope);
    construct(cutoffMixer);
    construct(lfo1);
    construct(lfo2);
    construct(mixer);
}

static std::int32_t bufferFramesFor(std::int32_t blockSize) {
    // A block size of 0 or less gives 1 frame, 64 stays 64, and 512 gives 256. The lower bound
    // also keeps the part loop in render() moving, since it advances by the capacity.
    return std::clamp<std::int32_t>(blockSize, 1, Engine::kMaxBufferFrames);
}

// Overwrites the buffer pointers without freeing them, so earlier buffers must be released first,
// as reallocate() does.
void Engine::allocateBuffers(std::int32_t newBlockSize, float newSampleRate) {
    // Clears an earlier buffer failure but not `incomplete`, so an engine with a missing module
    // stays out of operation even when the buffers succeed.
    error = 0;
    blockSize = newBlockSize;
    capacity = bufferFramesFor(newBlockSize);
    sampleRate = newSampleRate;
    inverseRate = 1.0f / newSampleRate;
    for (int b = 0; b < kBufferCount; ++b) {
        buffers[b] = computedInPlace(Buffer(b))
                         ? nullptr
                         : allocateSignal(static_cast<std::size_t>(capacity));
        // Null is a failure just for signals that need storage. The loop continues after one, so
        // that every entry ends up either null or owning a fresh buffer and freeBuffers() can
        // release them later.
        if (!buffers[b] && !computedInPlace(Buffer(b)))
            error = -1;
    }
}

// Meant for a new engine, once: it replaces pointers without freeing them. Buffers and lists must
// exist before the wiring, and the modules before they are given the sample rate.
void Engine::build(std::int32_t newBlockSize, float newSampleRate) {
    allocateBuffers(newBlockSize, newSampleRate);

    for (PortList*& list : lists) {
        void* block = engineAllocate(sizeof(PortList));
        list = block ? new (block) PortList() : nullptr;
        if (!list)
            incomplete = true;
    }
    wirePortLists();

    constructModules();
    if (incomplete)
        error = -1;
    setupSampleRate(newSampleRate);
}

// Compares capacities, not block sizes: going from 512 to 1024 frames needs nothing because both
// give 256, while going from 512 to 128 asks for new buffers.
bool Engine::reallocationPending() const {
    return bufferFramesFor(blockSize) != capacity;
}

// Frees first because allocateBuffers() overwrites the pointers, and rewires last because the
// lists hold copies of them. The modules are not told the rate here; that takes setupSampleRate().
// It must not overlap a render pass, which reads these buffers.
void Engine::reallocate(std::int32_t newBlockSize, float newSampleRate) {
    freeBuffers();
    allocateBuffers(newBlockSize, newSampleRate);
    wirePortLists();
}

// The null checks are needed because build() calls this even after a module allocation failed.
void Engine::setupSampleRate(float newSampleRate, bool inRenderPass) {
    sampleRate = newSampleRate;
    inverseRate = 1.0f / newSampleRate;
    for (Oscillator* oscillator : osc)
        if (oscillator)
            oscillator->setupSampleRate(sampleRate);
    if (filter) {
        if (inRenderPass)
            filter->setupSampleRateInRenderPass(sampleRate);
        else
            filter->setupSampleRate(sampleRate);
    }
    if (ampEnvelope)
        ampEnvelope->setSampleRate(sampleRate, inverseRate);
    if (filterEnvelope)
        filterEnvelope->setSampleRate(sampleRate, inverseRate);
    if (lfo1)
        lfo1->setupSampleRate(sampleRate);
    if (lfo2)
        lfo2->setupSampleRate(sampleRate);
}

void Engine::bindSwitches(const Relaxed<float>* osc1, const Relaxed<float>* osc2,
                          const Relaxed<float>* osc3, const Relaxed<float>* noiseSwitch) {
    // A missing switch is replaced by the constant `off`, so renderSlice() can read through the
    // pointers unchecked. The engine keeps the addresses, so the bound values must outlive its
    // rendering.
    oscillatorOn[0] = osc1 ? osc1 : &off;
    oscillatorOn[1] = osc2 ? osc2 : &off;
    oscillatorOn[2] = osc3 ? osc3 : &off;
    noiseOn = noiseSwitch ? noiseSwitch : &off;
}

void Engine::setModuleValue(ModuleId module, std::int32_t index, float value) {
    switch (module) {
    case ModuleId::osc1:
        sendSetting<ModuleId::osc1>(osc[0], index, value);
        break;
    case ModuleId::osc2:
        sendSetting<ModuleId::osc2>(osc[1], index, value);
        break;
    case ModuleId::osc3:
        sendSetting<ModuleId::osc3>(osc[2], index, value);
        break;
    case ModuleId::filter:
        sendSetting<ModuleId::filter>(filter, index, value);
        break;
    case ModuleId::ampEnvelope:
        sendSetting<ModuleId::ampEnvelope>(ampEnvelope, index, value);
        break;
    case ModuleId::filterEnvelope:
        sendSetting<ModuleId::filterEnvelope>(filterEnvelope, index, value);
        break;
    case ModuleId::lfo1:
        sendSetting<ModuleId::lfo1>(lfo1, index, value);
        break;
    case ModuleId::lfo2:
        sendSetting<ModuleId::lfo2>(lfo2, index, value);
        break;
    case ModuleId::glide:
        sendSetting<ModuleId::glide>(glide, index, value);
        break;
    case ModuleId::pitchMixer1:
        sendSetting<ModuleId::pitchMixer1>(pitchMixer[0], index, value);
        break;
    case ModuleId::pitchMixer2:
        sendSetting<ModuleId::pitchMixer2>(pitchMixer[1], index, value);
        break;
    case ModuleId::pitchMixer3:
        sendSetting<ModuleId::pitchMixer3>(pitchMixer[2], index, value);
        break;
    case ModuleId::gain1:
        sendSetting<ModuleId::gain1>(gain[0], index, value);
        break;
    case ModuleId::gain2:
        sendSetting<ModuleId::gain2>(gain[1], index, value);
        break;
    case ModuleId::gain3:
        sendSetting<ModuleId::gain3>(gain[2], index, value);
        break;
    case ModuleId::mixer:
        sendSetting<ModuleId::mixer>(mixer, index, value);
        break;
    case ModuleId::cutoffMixer:
        sendSetting<ModuleId::cutoffMixer>(cutoffMixer, index, value);
        break;
    case ModuleId::outputStage:
        sendSetting<ModuleId::outputStage>(outputStage, index, value);
        break;
    }
    // Comes after the store, with release order, so a render pass that sees the new count also
    // sees the value. Settings of modules outside the pitch paths move it too, which costs one
    // extra reading of the paths. The count may wrap, since it is compared just for being
    // different.
    settingsChanges.fetch_add(1, std::memory_order_release);
}

void Engine::render(float* const* outputs, std::int32_t frames, bool adding,
                    ControlSource& source) {
    if (frames <= 0 || !outputs || !outputs[0] || !outputs[1])
        return;
    // Returns before the source is asked for anything, so no events are taken. When adding, the
    // host's samples are left as they are, which amounts to adding silence.
    if (!operational()) {
        if (!adding) {
            std::fill(outputs[0], outputs[0] + frames, 0.0f);
            std::fill(outputs[1], outputs[1] + frames, 0.0f);
        }
        return;
    }
    DenormalGuard denormals;
    const ControlSignals controls{buffers[notePitch],    buffers[gate],     buffers[velocity],
                                  buffers[velocityGain], buffers[modWheel], buffers[pitchBend]};
    // Outer slices set how often sleep is checked, inner parts how much fits in the buffers. With
    // 10000 frames the slices are 8192 and 1808; at a capacity of 256 the second becomes seven
    // parts of 256 and one of 16.
    for (std::int32_t start = 0; start < frames; start += kSleepCheckFrames) {
        const std::int32_t slice = std::min(kSleepCheckFrames, frames - start);
        // Asleep only if the voice was silent long enough before the slice's first frame. Asked
        // after the distribution, a slice in which the last note is released and the count
        // then passes the threshold (a short release in a long block) would lose the note's
        // last frames and its release, not just the silence after them.
        if (source.voiceAsleep()) {
            source.distribute(start, slice, frames, kNoControls);
            filterEnvelope->reset();
            if (!adding) {
                std::fill(outputs[0] + start, outputs[0] + start + slice, 0.0f);
                std::fill(outputs[1] + start, outputs[1] + start + slice, 0.0f);
            }
            continue;
        }
        for (std::int32_t part = start; part < start + slice; part += capacity) {
            const std::int32_t length = std::min(capacity, start + slice - part);
            // Must come before renderSlice(): each part reuses the control buffers from frame 0,
            // while `part` and `frames` tell the source where in the host block it stands.
            source.distribute(part, length, frames, controls);
            renderSlice(outputs[0] + part, outputs[1] + part, length, adding);
        }
    }
}

// Packs the running oscillators to the front of the arrays: with runs = 5 (oscillators 1 and 3),
// entry 0 describes oscillator 1, entry 1 oscillator 3, and count is 2. The settings are copied,
// so a later change takes effect when renderSlice() calls this again.
void Engine::readPitchPaths(unsigned runs) {
    pathsRuns = runs;
    // Each oscillator computes its pitch mixer's sum and its gain's width offset itself, frame
    // by frame as those modules would, instead of reading them from their buffers.
    Oscillator* running[3];
    float* outputs[3];
    int count = 0;
    for (int n = 0; n < 3; ++n) {
        if (!(runs & (1u << n)))
            continue;
        // The pitch mixer's inputs as the wiring gives them.
        const PortList& mixerInputs = *lists[pitchMixer1In + n];
        PitchPath& path = paths[count];
        path.glidedPitch = mixerInputs[PitchMixerIn::glidedPitch];
        path.lfo = mixerInputs[PitchMixerIn::lfo];
        path.bend = mixerInputs[PitchMixerIn::pitchBend];
        path.wheel = mixerInputs[PitchMixerIn::modWheel];
        path.lfoDepth = pitchMixer[n]->lfoDepth();
        path.bendRange = pitchMixer[n]->bendRange();
        path.wheelDepth = pitchMixer[n]->wheelDepth();
        path.widthGain = gain[n]->gain();
        running[count] = osc[n];
        // Adding n to a list name relies on the three oscillators' entries being consecutive and
        // in order in the List enum, as for pitchMixer1In above.
        outputs[count++] = (*lists[osc1OutList + n])[OscOut::audio];
    }
    Oscillator::choosePitchPaths(running, paths, outputs, count, pathSet);
}

void Engine::renderSlice(float* left, float* right, std::int32_t frames, bool adding) {
    // Read once, so that an oscillator never runs without the pitch and pulse-width paths that
    // feed it when a switch changes on another thread in the middle of the slice.
    unsigned runs = 0;
    // A switch counts as on at exactly 1.0; any other value leaves the oscillator out. Bit n
    // stands for oscillator n + 1.
    for (int n = 0; n < 3; ++n)
        runs |= (*oscillatorOn[n] == 1.0f ? 1u : 0u) << n;
    const bool noiseRuns = *noiseOn == 1.0f;
    const std::uint32_t changes = settingsChanges.load(std::memory_order_acquire);
    if (runs != pathsRuns || changes != pathsChanges) {
        // Keeps the count loaded before the settings are read. Loading it again here could mark a
        // setting as read that arrived in between.
        pathsChanges = changes;
        readPitchPaths(runs);
    }

    // The order follows the wiring: a module runs after those whose buffers it reads in the same
    // slice. Glide and the first LFO feed the oscillators' pitch paths, for instance, and moving
    // them later would leave the oscillators reading the previous slice's values.
    glide->processBlock(*lists[glideIn], *lists[glideOut], frames);
    lfo1->processBlock(*lists[lfo1In], *lists[lfo1OutList], frames);
    lfo2->processBlock(*lists[lfo2In], *lists[lfo2OutList], frames);
    // Runs the oscillators together with their pitch and width sums, which is why no pitch mixer
    // or gain is processed here.
    Oscillator::processPitchPaths(pathSet, frames, noteFractions);
    if (noiseRuns)
        noise->processBlock(kNoInputs, *lists[noiseOutList], frames);
    mixer->processBlock(*lists[mixerIn], *lists[mixerOut], frames);
    ampEnvelope->processBlock(*lists[ampEnvelopeIn], *lists[ampEnvelopeOut], frames);
    filterEnvelope->processBlock(*lists[filterEnvelopeIn], *lists[filterEnvelopeOut], frames);
    // Reads the filter envelope and the second LFO, and the filter reads its result, so it belongs
    // between them.
    cutoffMixer->processBlock(*lists[cutoffMixerIn], *lists[cutoffMixerOut], frames);
    filter->processBlock(*lists[filterIn], *lists[filterOutList], frames);

    PortList& host = *lists[hostOutputs];
    // Set anew on each call because the host addresses advance with every part.
    host.ports[static_cast<int>(OutputOut::first)] = left;
    host.ports[static_cast<int>(OutputOut::second)] = right;
    // Adding and replacing differ in this last stage alone; everything before it writes to the
    // engine's own buffers.
    if (adding)
        outputStage->processBlockAdding(*lists[outputStageIn], host, frames);
    else
        outputStage->processBlock(*lists[outputStageIn], host, frames);
}

} // namespace talvo
