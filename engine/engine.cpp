#include "engine/engine.h"

#include "engine/allocation.h"

#include <algorithm>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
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
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    DenormalGuard() : saved(_mm_getcsr()) {
        _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero);
    }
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

} // namespace

// Inputs and outputs of every module instance, in port order.
const Engine::Wiring Engine::kWiring[Engine::kListCount] = {
    {glideIn, 2, {notePitch, gate}},
    {lfo1In, 1, {gate}},
    {lfo2In, 1, {gate}},
    {pitchMixer1In, 4, {glidedPitch, lfo1Out, pitchBend, modWheel}},
    {pitchMixer2In, 4, {glidedPitch, lfo1Out, pitchBend, modWheel}},
    {pitchMixer3In, 4, {glidedPitch, lfo1Out, pitchBend, modWheel}},
    {gain1In, 1, {lfo1Out}},
    {gain2In, 1, {lfo1Out}},
    {gain3In, 1, {lfo1Out}},
    {osc1In, 2, {oscPitch1, pwm1}},
    {osc2In, 2, {oscPitch2, pwm2}},
    {osc3In, 2, {oscPitch3, pwm3}},
    {mixerIn, 4, {osc1Out, osc2Out, osc3Out, noiseOut}},
    {ampEnvelopeIn, 1, {gate}},
    {filterEnvelopeIn, 1, {gate}},
    {cutoffMixerIn, 5, {filterEnvOut, lfo2Out, velocity, modWheel, pitchBend}},
    {filterIn, 2, {mixOut, cutoffMod}},
    {outputStageIn, 3, {filterOut, ampEnvOut, velocityGain}},
    {pitchMixer1Out, 1, {oscPitch1}},
    {pitchMixer2Out, 1, {oscPitch2}},
    {pitchMixer3Out, 1, {oscPitch3}},
    {gain1Out, 1, {pwm1}},
    {gain2Out, 1, {pwm2}},
    {gain3Out, 1, {pwm3}},
    {osc1OutList, 1, {osc1Out}},
    {osc2OutList, 1, {osc2Out}},
    {osc3OutList, 1, {osc3Out}},
    {noiseOutList, 1, {noiseOut}},
    {glideOut, 1, {glidedPitch}},
    {hostOutputs, 2, {kHostOutput, kHostOutput}},
    {filterOutList, 1, {filterOut}},
    {ampEnvelopeOut, 1, {ampEnvOut}},
    {filterEnvelopeOut, 1, {filterEnvOut}},
    {cutoffMixerOut, 1, {cutoffMod}},
    {lfo1OutList, 1, {lfo1Out}},
    {lfo2OutList, 1, {lfo2Out}},
    {mixerOut, 1, {mixOut}},
};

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

void Engine::freeBuffers() {
    for (SignalBuffer*& buffer : buffers) {
        engineFree(buffer);
        buffer = nullptr;
    }
}

void Engine::wirePortLists() {
    for (const Wiring& wiring : kWiring) {
        PortList* list = lists[wiring.list];
        if (!list)
            continue;
        list->length = wiring.length;
        for (int port = 0; port < wiring.length; ++port)
            list->ports[port] =
                wiring.ports[port] == kHostOutput ? nullptr : buffers[wiring.ports[port]];
    }
}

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
    return std::clamp<std::int32_t>(blockSize, 1, Engine::kMaxBufferFrames);
}

void Engine::allocateBuffers(std::int32_t newBlockSize, float newSampleRate) {
    error = 0;
    blockSize = newBlockSize;
    capacity = bufferFramesFor(newBlockSize);
    sampleRate = newSampleRate;
    inverseRate = 1.0f / newSampleRate;
    for (SignalBuffer*& buffer : buffers) {
        buffer = allocateSignal(static_cast<std::size_t>(capacity));
        if (!buffer)
            error = -1;
    }
}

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

bool Engine::reallocationPending() const {
    return bufferFramesFor(blockSize) != capacity;
}

void Engine::reallocate(std::int32_t newBlockSize, float newSampleRate) {
    freeBuffers();
    allocateBuffers(newBlockSize, newSampleRate);
    wirePortLists();
}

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

void Engine::bindSwitches(const float* osc1, const float* osc2, const float* osc3,
                          const float* noiseSwitch) {
    oscillatorOn[0] = osc1 ? osc1 : &off;
    oscillatorOn[1] = osc2 ? osc2 : &off;
    oscillatorOn[2] = osc3 ? osc3 : &off;
    noiseOn = noiseSwitch ? noiseSwitch : &off;
}

void Engine::setModuleValue(ModuleId module, std::int32_t index, float value) {
    auto send = [index, value](auto* instance) {
        if (instance)
            instance->setValue(index, value);
    };
    switch (module) {
    case ModuleId::osc1:
        send(osc[0]);
        break;
    case ModuleId::osc2:
        send(osc[1]);
        break;
    case ModuleId::osc3:
        send(osc[2]);
        break;
    case ModuleId::filter:
        send(filter);
        break;
    case ModuleId::ampEnvelope:
        send(ampEnvelope);
        break;
    case ModuleId::filterEnvelope:
        send(filterEnvelope);
        break;
    case ModuleId::lfo1:
        send(lfo1);
        break;
    case ModuleId::lfo2:
        send(lfo2);
        break;
    case ModuleId::glide:
        send(glide);
        break;
    case ModuleId::pitchMixer1:
        send(pitchMixer[0]);
        break;
    case ModuleId::pitchMixer2:
        send(pitchMixer[1]);
        break;
    case ModuleId::pitchMixer3:
        send(pitchMixer[2]);
        break;
    case ModuleId::gain1:
        send(gain[0]);
        break;
    case ModuleId::gain2:
        send(gain[1]);
        break;
    case ModuleId::gain3:
        send(gain[2]);
        break;
    case ModuleId::mixer:
        send(mixer);
        break;
    case ModuleId::cutoffMixer:
        send(cutoffMixer);
        break;
    case ModuleId::outputStage:
        send(outputStage);
        break;
    }
}

void Engine::render(float* const* outputs, std::int32_t frames, bool adding,
                    ControlSource& source) {
    if (frames <= 0 || !outputs || !outputs[0] || !outputs[1])
        return;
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
            source.distribute(part, length, frames, controls);
            renderSlice(outputs[0] + part, outputs[1] + part, length, adding);
        }
    }
}

void Engine::renderSlice(float* left, float* right, std::int32_t frames, bool adding) {
    // Read once, so that an oscillator never runs without the pitch and pulse-width paths that
    // feed it when a switch changes on another thread in the middle of the slice.
    bool oscillatorRuns[3];
    for (int n = 0; n < 3; ++n)
        oscillatorRuns[n] = *oscillatorOn[n] == 1.0f;
    const bool noiseRuns = *noiseOn == 1.0f;

    glide->processBlock(*lists[glideIn], *lists[glideOut], frames);
    lfo1->processBlock(*lists[lfo1In], *lists[lfo1OutList], frames);
    lfo2->processBlock(*lists[lfo2In], *lists[lfo2OutList], frames);
    // Each oscillator computes its pitch mixer's sum and its gain's width offset itself, frame
    // by frame as those modules would, instead of reading them from their buffers.
    Oscillator* running[3];
    PitchPath paths[3];
    float* oscOutputs[3];
    int count = 0;
    for (int n = 0; n < 3; ++n) {
        if (!oscillatorRuns[n])
            continue;
        PitchPath& path = paths[count];
        path.glidedPitch = buffers[glidedPitch];
        path.lfo = buffers[lfo1Out];
        path.bend = buffers[pitchBend];
        path.wheel = buffers[modWheel];
        path.lfoDepth = pitchMixer[n]->lfoDepth();
        path.bendRange = pitchMixer[n]->bendRange();
        path.wheelDepth = pitchMixer[n]->wheelDepth();
        path.widthGain = gain[n]->gain();
        running[count] = osc[n];
        oscOutputs[count++] = lists[osc1OutList + n]->ports[0];
    }
    Oscillator::processPitchPaths(running, paths, oscOutputs, count, frames);
    if (noiseRuns)
        noise->processBlock(kNoInputs, *lists[noiseOutList], frames);
    mixer->processBlock(*lists[mixerIn], *lists[mixerOut], frames);
    ampEnvelope->processBlock(*lists[ampEnvelopeIn], *lists[ampEnvelopeOut], frames);
    filterEnvelope->processBlock(*lists[filterEnvelopeIn], *lists[filterEnvelopeOut], frames);
    cutoffMixer->processBlock(*lists[cutoffMixerIn], *lists[cutoffMixerOut], frames);
    filter->processBlock(*lists[filterIn], *lists[filterOutList], frames);

    PortList& host = *lists[hostOutputs];
    host.ports[0] = left;
    host.ports[1] = right;
    if (adding)
        outputStage->processBlockAdding(*lists[outputStageIn], host, frames);
    else
        outputStage->processBlock(*lists[outputStageIn], host, frames);
}

} // namespace talvo
