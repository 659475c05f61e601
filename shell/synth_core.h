// The plug-in object without its editor: engine, MIDI intake, parameters and programs behind the
// VST 2 base classes.
#pragma once

#include "engine/engine.h"
#include "engine/tuning.h"
#include "params/parameters.h"
#include "params/programs.h"
#include "platform/vst2/audioeffect.h"
#include "shell/midi_intake.h"
#include "shell/mts_esp_client.h"

#include <atomic>
#include <cstdint>

namespace talvo {

constexpr vst2::VstInt32 kUniqueId = vst2::fourCharCode('T', 'l', 'v', '1');
constexpr vst2::VstInt32 kVendorVersion = 1;

class SynthCore : public vst2::AudioEffectX, private ControlSource {
public:
    explicit SynthCore(vst2::HostCallback audioMaster);
    ~SynthCore() override;

    // False when the program bank could not be allocated: no program or parameter call could
    // work, so the entry refuses to hand such an object to the host.
    bool hasProgramBank() const { return programs != nullptr; }

    void setParameter(vst2::VstInt32 index, float value) override;
    float getParameter(vst2::VstInt32 index) override;
    void process(float** inputs, float** outputs, vst2::VstInt32 frames) override;
    void processReplacing(float** inputs, float** outputs, vst2::VstInt32 frames) override;
    void setProgram(vst2::VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(vst2::VstInt32 index, char* label) override;
    void getParameterDisplay(vst2::VstInt32 index, char* text) override;
    void getParameterName(vst2::VstInt32 index, char* text) override;
    void setSampleRate(float newRate) override;
    void setBlockSize(vst2::VstInt32 newSize) override;
    void resume() override;
    vst2::VstInt32 processEvents(vst2::VstEvents* events) override;
    bool getProgramNameIndexed(vst2::VstInt32 category, vst2::VstInt32 index, char* text) override;
    bool copyProgram(vst2::VstInt32 destination) override;
    bool getOutputProperties(vst2::VstInt32 index, vst2::VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    vst2::VstInt32 getVendorVersion() override;
    vst2::VstInt32 canDo(char* text) override;

    // The pitches notes take from the next processEvents call on. Not for the audio thread.
    //
    // Which tuning rules: a scale the user loaded into this instance (`userScale`: a tuning
    // through effVendorSpecific, a state or the standalone's option) plays as loaded, whatever a
    // tuning master says; with none (equal temperament, no payload) notes follow the MTS-ESP
    // master whenever one is present, and the table only when none is.
    void setTuning(const TuningTable& table, bool userScale) {
        tuning.publish(table);
        followsMaster = !userScale;
    }

    // State the boundary does not show, for tests on the library.
    std::int32_t pollsHost() const { return hostPolling; }
    const Engine& engine() const { return synthEngine; }
    const SleepCountdown& sleepCountdown() const { return sleep; }

protected:
    // 1: the render pass asks the host for rate and block size at every block.
    std::int32_t hostPolling = 0;
    // Set while the render pass's own check runs resume on the audio thread, where nothing may
    // be allocated: a new block size is then taken over without new buffers (long host blocks
    // render in slices of the buffers' size) and the buffers follow at the next resume outside
    // the render pass.
    bool resumingInRenderPass = false;

private:
    void detectHost();
    void renderPass(float** outputs, vst2::VstInt32 frames, bool adding);
    void distribute(std::int32_t sliceStart, std::int32_t sliceFrames, std::int32_t blockFrames,
                    const ControlSignals& out) override;
    bool voiceAsleep() const override;
    // The master whose pitches notes take now, or null. The audio thread.
    NoteRetuning* followedMaster();
    // The instance's own record of a program, copied from the factory bank on the first call
    // for it: the current program's, and those renamed or copied to.
    SynthProgram& ownProgram(std::int32_t program);
    const char* programName(std::int32_t program) const;

    MidiIntake intake;
    TuningExchange tuning;
    MtsEspClient tuningMaster;
    // Stored with each table published, read by the audio thread; a note-on in the moment
    // between the two may take the old table's rule.
    Relaxed<bool> followsMaster = true;
    // Records of the 64 programs; only those marked in ownedPrograms (bit n: program n) are
    // written: the others read as the factory bank's, and the pages of the block stay untouched
    // until a program is chosen, renamed or copied to. The current program's is always marked
    // before it becomes current.
    SynthProgram* programs = nullptr;
    std::atomic<std::uint64_t> ownedPrograms{0};
    ParameterState parameters;
    SleepCountdown sleep;
    Engine synthEngine;
};

} // namespace talvo
