/*
 * Connects the host's VST 2 calls to the engine, the MIDI intake, the parameters and the program
 * bank. Events go into the intake ahead of the audio call; the render pass then checks rate and
 * block size, lets a followed master retune the held note, and hands itself to the engine, with
 * distribute() passing the queued events on as control signals. Program records are made on first
 * use and published through one bit each. The sleep countdown is shared: the intake runs it,
 * setParameter sets its threshold and voiceAsleep compares the two.
 */
#include "shell/synth_core.h"

#include "engine/allocation.h"
#include "shell/sample_rate.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace talvo {

namespace {

constexpr vst2::VstInt32 kNumOutputs = 2;

// Host texts are read into buffers of this size; only the bytes up to the first zero count.
constexpr std::size_t kHostTextCapacity = 128;

// Hosts under which the render pass does not poll: they call resume after every change of rate or
// block size themselves. Matched byte for byte, case-sensitive.
struct NamedHost {
    const char* vendor;
    const char* product;
};
constexpr NamedHost kNonPollingHosts[] = {
    {"Steinberg", "Cubase VST"},
    {"Image-Line", "Fruity Wrapper"},
    {"FXpansion Audio", "VST-DX Adapter 4.0"},
};

// Writes at most capacity bytes including the final zero, cutting longer text: "Talvo" with
// capacity 4 becomes "Tal". The capacity must be at least 1, since 0 would wrap to a huge length.
void copyText(char* destination, const char* source, std::size_t capacity) {
    const std::size_t length = strnlen(source, capacity - 1);
    std::memcpy(destination, source, length);
    destination[length] = 0;
}

bool sameText(const char* hostText, const char* expected) {
    return std::strncmp(hostText, expected, kHostTextCapacity) == 0;
}

// Records are made when first owned (SynthCore::ownProgram).
SynthProgram* allocateBank() {
    static_assert(kNumPrograms <= 64, "one bit of ownedPrograms per program");
    static_assert(std::is_trivially_destructible_v<SynthProgram>, "records are not destroyed");
    // Raw storage only, no constructor has run: a record may be read only once its bit in
    // ownedPrograms is set. The result can be null, which the program functions test for.
    return static_cast<SynthProgram*>(engineAllocate(sizeof(SynthProgram) * kNumPrograms));
}

} // namespace

SynthCore::SynthCore(vst2::HostCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParameters) {
    programs = allocateBank();

    setNumInputs(0);
    setNumOutputs(kNumOutputs);
    canProcessReplacing(true);
    hasVu(false);
    hasClip(false);
    isSynth(true);
    setUniqueID(kUniqueId);

    hostPolling = 0;
    detectHost();

    const vst2::VstInt32 hostBlockSize = updateBlockSize();
    const float hostSampleRate = updateSampleRate();
    synthEngine.build(hostBlockSize, hostSampleRate);
    if (!intake.ready())
        synthEngine.markIncomplete();
    synthEngine.bindSwitches(&parameters.current[kOsc1OnOff], &parameters.current[kOsc2OnOff],
                             &parameters.current[kOsc3OnOff], &parameters.current[kNoiseOnOff]);

    // The engine starts asleep and stays so until the first note, whatever the release time;
    // the counter saturates instead of wrapping.
    sleep.counter = std::numeric_limits<std::int32_t>::max();
    // With the counter at its maximum, voiceAsleep() is true now and remains so when a Release
    // value raises the threshold. A counter of 0 would leave the voice awake, since 0 > 0 is
    // false.
    sleep.threshold = 0;
    sleep.counting = false;

    if (programs) {
        // Defined answers for getParameter and the texts before the first program is applied.
        presetCurrentValues(ownProgram(0), parameters);
    }
}

SynthCore::~SynthCore() {
    // The records need no destructor calls, as allocateBank asserts, so releasing the storage is
    // enough.
    engineFree(programs);
}

// Needs an allocated bank and a valid program number, because the number is used as a shift:
// program 3 tests bit value 8. The bit is set with release order after the record is filled, so a
// thread that sees it with acquire order also sees the complete record.
SynthProgram& SynthCore::ownProgram(std::int32_t program) {
    const std::uint64_t bit = std::uint64_t{1} << program;
    if (!(ownedPrograms.load(std::memory_order_acquire) & bit)) {
        fillFactoryProgram(*new (programs + program) SynthProgram, program);
        ownedPrograms.fetch_or(bit, std::memory_order_release);
    }
    return programs[program];
}

// Answers for a program without a record from the factory names, so a host listing all names
// creates no records.
const char* SynthCore::programName(std::int32_t program) const {
    if (ownedPrograms.load(std::memory_order_acquire) & (std::uint64_t{1} << program))
        return programs[program].name;
    return factoryProgramName(program);
}

void SynthCore::detectHost() {
    char vendor[kHostTextCapacity] = {};
    char product[kHostTextCapacity] = {};
    getHostVendorString(vendor);
    getHostProductString(product);
    getHostVendorVersion();
    // Ensures an end to the text even if the host filled the whole buffer.
    vendor[kHostTextCapacity - 1] = 0;
    product[kHostTextCapacity - 1] = 0;

    hostPolling = 1;
    // Vendor and product must both match; any other host, including one that gives no names, is
    // polled.
    for (const NamedHost& host : kNonPollingHosts)
        if (sameText(vendor, host.vendor) && sameText(product, host.product))
            hostPolling = 0;
}

void SynthCore::setParameter(vst2::VstInt32 index, float value) {
    if (index < 0 || index >= kNumParameters)
        return;
    // Acquire: the record of a program made current is complete (setProgram).
    const vst2::VstInt32 program = curProgram.load(std::memory_order_acquire);
    // The record is written without ownProgram: the constructor makes record 0, and setProgram
    // makes a record before its number becomes current. The version placeholder is always stored
    // as its fixed value, whatever the host sends.
    if (programs && validProgramNumber(program))
        programs[program].values[index] =
            index == kVersionPlaceholder ? kVersionPlaceholderValue : value;
    applyParameter(index, value, parameters, synthEngine, synthEngine.engineSampleRate());
    // Copied after applyParameter has taken the new release value, for the render pass to compare.
    if (index == kRelease)
        sleep.threshold = parameters.sleepThreshold;
}

float SynthCore::getParameter(vst2::VstInt32 index) {
    return currentParameterValue(parameters, index);
}

void SynthCore::getParameterLabel(vst2::VstInt32 index, char* label) {
    if (label)
        parameterLabel(index, label, kParameterTextCapacity);
}

void SynthCore::getParameterDisplay(vst2::VstInt32 index, char* text) {
    if (text)
        parameterDisplay(parameters, index, text, kParameterTextCapacity);
}

void SynthCore::getParameterName(vst2::VstInt32 index, char* text) {
    if (text)
        parameterName(index, text, kParameterNameCapacity);
}

void SynthCore::setProgram(vst2::VstInt32 program) {
    if (!validProgramNumber(program) || !programs)
        return;
    ownProgram(program);
    // The number must change before the values are applied. setParameter writes each value back
    // into the current program, so here the record receives its own values; with the old number
    // still current, they would overwrite the previous program.
    curProgram.store(program, std::memory_order_release);
    for (const std::int32_t index : kProgramApplyOrder)
        setParameter(index, programs[program].values[index]);
}

void SynthCore::setProgramName(char* name) {
    if (!name || !programs)
        return;
    storeProgramName(programs[getProgram()], name);
}

void SynthCore::getProgramName(char* name) {
    if (!name)
        return;
    if (!programs) {
        name[0] = 0;
        return;
    }
    copyText(name, programName(getProgram()), kProgramNameCapacity);
}

bool SynthCore::getProgramNameIndexed(vst2::VstInt32, vst2::VstInt32 index, char* text) {
    if (!text || !programs || !validProgramNumber(index))
        return false;
    copyText(text, programName(index), kProgramNameCapacity);
    return true;
}

bool SynthCore::copyProgram(vst2::VstInt32 destination) {
    if (!programs || !validProgramNumber(destination))
        return false;
    const vst2::VstInt32 current = getProgram();
    // Copying a program onto itself succeeds with nothing to do. Otherwise ownProgram first sets
    // the destination's bit, so that its name is then read from the copied record and not from the
    // factory names.
    if (destination != current)
        ownProgram(destination) = programs[current];
    return true;
}

void SynthCore::setSampleRate(float newRate) {
    // Nothing sensible could be built for other rates.
    if (isPlayableSampleRate(newRate))
        AudioEffectX::setSampleRate(newRate);
}

void SynthCore::setBlockSize(vst2::VstInt32 newSize) {
    if (newSize > 0)
        AudioEffectX::setBlockSize(newSize);
}

void SynthCore::resume() {
    float rate = updateSampleRate();
    vst2::VstInt32 size = updateBlockSize();
    // Within a render pass a new block size is only adopted. Reallocation is left to a resume
    // outside it, which also does it at an unchanged size if one is pending.
    if (resumingInRenderPass) {
        if (size != synthEngine.engineBlockSize())
            synthEngine.adoptBlockSize(size);
    } else if (size != synthEngine.engineBlockSize() || synthEngine.reallocationPending()) {
        size = updateBlockSize();
        rate = updateSampleRate();
        synthEngine.reallocate(size, rate);
    }
    synthEngine.setupSampleRate(rate, resumingInRenderPass);
    wantEvents(1);
    // Reapplies the whole current program after the rate is set, because setParameter passes the
    // engine's sample rate on to applyParameter; done earlier, the values would be applied for the
    // old rate.
    setProgram(getProgram());
}

vst2::VstInt32 SynthCore::processEvents(vst2::VstEvents* events) {
    // Events for an engine that is not operational are dropped before they reach the note stack or
    // the queue.
    if (!events || events->numEvents <= 0 || !synthEngine.operational())
        return 1;
    const TuningTable& table = tuning.current();
    NoteRetuning* master = followedMaster();
    // A master's pitches, or a table's with fractions of a cent: never switched back, since their
    // notes may sound and glide on under the next tuning.
    if (master || tuning.currentHasFractions())
        synthEngine.keepNoteFractions();
    intake.processEvents(events, sleep, table, master);
    return 1;
}

// Asked afresh for each batch of events and each render pass, so a master that comes or goes
// counts from the next call. A non-null result also means the library is there, which filtersNote
// and notePitch rely on.
NoteRetuning* SynthCore::followedMaster() {
    return tuningMaster.registered() && followsMaster && tuningMaster.hasMaster() ? &tuningMaster
                                                                                  : nullptr;
}

void SynthCore::process(float**, float** outputs, vst2::VstInt32 frames) {
    renderPass(outputs, frames, true);
}

void SynthCore::processReplacing(float**, float** outputs, vst2::VstInt32 frames) {
    renderPass(outputs, frames, false);
}

void SynthCore::renderPass(float** outputs, vst2::VstInt32 frames, bool adding) {
    if (!outputs || frames <= 0)
        return;
    if (hostPolling == 1) {
        // Tells resume() to take its path without reallocation, and must be cleared again before a
        // host's own resume. One call is enough when both values change, say 44100 to 48000 Hz and
        // 512 to 1024 frames, since resume() reads both.
        resumingInRenderPass = true;
        if (updateSampleRate() != synthEngine.engineSampleRate())
            resume();
        else if (updateBlockSize() != synthEngine.engineBlockSize())
            resume();
        resumingInRenderPass = false;
    }
    // Done before rendering, so that the block's first slice already starts from the master's
    // present pitch.
    if (NoteRetuning* master = followedMaster()) {
        synthEngine.keepNoteFractions(); // a held note may take a master's pitch here
        intake.followRetuning(*master);
    }
    synthEngine.render(outputs, frames, adding, *this);
}

void SynthCore::distribute(std::int32_t sliceStart, std::int32_t sliceFrames,
                           std::int32_t blockFrames, const ControlSignals& out) {
    // Trigger mode and velocity curve are read for each slice, so a change in the middle of a
    // block takes effect at the next slice.
    intake.distributeEvents(sliceStart, sliceFrames, blockFrames, out,
                            parameters.current[kTriggerMode], parameters.current[kVelocityCurve],
                            sleep);
}

bool SynthCore::voiceAsleep() const {
    // Strictly greater: with a threshold of 4410, the voice is still awake at 4410 frames and
    // asleep at 4411.
    return sleep.counter > sleep.threshold;
}

bool SynthCore::getOutputProperties(vst2::VstInt32 index, vst2::VstPinProperties* properties) {
    if (!properties || index < 0 || index >= kNumOutputs)
        return false;
    // Output 0 carries the R label: hosts and saved sessions know the outputs by these names.
    copyText(properties->label, index == 0 ? "Talvo R" : "Talvo L", vst2::kVstMaxLabelLen);
    properties->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
    return true;
}

bool SynthCore::getEffectName(char* name) {
    if (!name)
        return false;
    copyText(name, "Talvo", vst2::kVstMaxEffectNameLen);
    return true;
}

bool SynthCore::getVendorString(char* text) {
    if (!text)
        return false;
    copyText(text, "Quillfen", vst2::kVstMaxVendorStrLen);
    return true;
}

bool SynthCore::getProductString(char* text) {
    if (!text)
        return false;
    copyText(text, "Talvo", vst2::kVstMaxProductStrLen);
    return true;
}

vst2::VstInt32 SynthCore::getVendorVersion() {
    return kVendorVersion;
}

// Follows the VST 2 convention: 1 for yes, -1 for no, 0 for don't know, which is the answer to a
// null text. Names are compared exactly, including case.
vst2::VstInt32 SynthCore::canDo(char* text) {
    if (!text)
        return 0;
    static const char* const kCapabilities[] = {"receiveVstEvents", "receiveVstMidiEvent"};
    for (const char* capability : kCapabilities)
        if (std::strcmp(text, capability) == 0)
            return 1;
    return -1;
}

} // namespace talvo
