// The built talvo.vst3 (TALVO_VST3_PATH, the binary in its bundle), loaded once per test program
// through host/, and the CLAP tests' phrase (tests/clap/clap_fixture.h) rendered through it as a
// VST 3 host sends it: notes as note events, bend, wheel and all-notes-off as the parameters the
// MIDI mapping names, program changes through the program list's parameter, parameter changes
// as queue points at their frames. The plug-in file renders the same phrase for comparison.
#pragma once

#include "host/vst3_host.h"
#include "tests/clap/clap_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vst3_test {

using clap_test::kMaxBlock;
using clap_test::kRate;
using clap_test::Phrase;
using clap_test::PhraseEvent;
using clap_test::Render;

inline host::Vst3Library& vst3Library() {
    static std::unique_ptr<host::Vst3Library> library = [] {
        std::string error;
        auto loaded = host::Vst3Library::open(TALVO_VST3_PATH, error);
        if (!loaded)
            ADD_FAILURE() << error;
        return loaded;
    }();
    if (!library)
        throw std::runtime_error("talvo.vst3 not loaded");
    return *library;
}

inline std::unique_ptr<host::Vst3Instance> makeInstance() {
    std::string error;
    auto instance = host::Vst3Instance::create(vst3Library(), error);
    if (!instance)
        throw std::runtime_error(error);
    return instance;
}

inline std::unique_ptr<host::Vst3Instance> runningInstance() {
    auto instance = makeInstance();
    if (!instance->start(kRate, vst3::int32(kMaxBlock)))
        throw std::runtime_error("the instance does not start");
    return instance;
}

// The parameters the plug-in maps MIDI controllers onto, as the host asks for them.
struct MappedControllers {
    vst3::ParamID bend = 0, wheel = 0, allNotesOff = 0, program = 0;
};

inline MappedControllers mappedControllers(host::Vst3Instance& instance) {
    MappedControllers ids;
    vst3::IMidiMapping* mapping = instance.midiMapping();
    if (!mapping ||
        mapping->getMidiControllerAssignment(0, 0, vst3::kPitchBend, ids.bend) != vst3::kResultOk ||
        mapping->getMidiControllerAssignment(0, 0, vst3::kCtrlModWheel, ids.wheel) !=
            vst3::kResultOk ||
        mapping->getMidiControllerAssignment(0, 0, vst3::kCtrlAllNotesOff, ids.allNotesOff) !=
            vst3::kResultOk)
        throw std::runtime_error("no MIDI mapping");
    for (vst3::int32 i = 0; i < instance.controller()->getParameterCount(); ++i) {
        vst3::ParameterInfo info{};
        instance.controller()->getParameterInfo(i, info);
        if (info.flags & vst3::ParameterInfo::kIsProgramChange)
            ids.program = info.id;
    }
    return ids;
}

// One phrase event as a VST 3 host hands it over, at `offset` within its run.
inline void addVst3Event(const PhraseEvent& e, vst3::int32 offset, const MappedControllers& ids,
                         host::ParamChanges& changes, host::EventList& events) {
    const int status = e.bytes[0] & 0xF0, channel = e.bytes[0] & 0x0F;
    switch (e.kind) {
    case PhraseEvent::parameter:
        changes.add(e.id, offset, e.normalised);
        return;
    case PhraseEvent::program:
        changes.add(ids.program, offset, e.id / 63.0);
        return;
    case PhraseEvent::note:
    case PhraseEvent::midi:
        if (status == 0x90 && e.bytes[2] > 0)
            events.noteOn(offset, e.bytes[1], e.bytes[2] / 127.0f, channel);
        else if (status == 0x80 || status == 0x90)
            events.noteOff(offset, e.bytes[1], e.bytes[2] / 127.0f, channel);
        else if (status == 0xE0)
            changes.add(ids.bend, offset, ((e.bytes[2] << 7) | e.bytes[1]) / 16383.0);
        else if (status == 0xB0 && e.bytes[1] == 1)
            changes.add(ids.wheel, offset, e.bytes[2] / 127.0);
        else if (status == 0xB0 && e.bytes[1] == 123)
            changes.add(ids.allNotesOff, offset, 1.0);
        else
            ADD_FAILURE() << "no VST 3 form for status " << status;
        return;
    }
}

inline Render renderVst3(host::Vst3Instance& instance, const Phrase& phrase) {
    const MappedControllers ids = mappedControllers(instance);
    Render render;
    host::ParamChanges changes;
    host::EventList events;
    std::int64_t start = 0;
    for (std::uint32_t frames : phrase.blocks) {
        changes.clear();
        events.clear();
        for (const PhraseEvent& e : phrase.events)
            if (e.frame >= start && e.frame < start + frames)
                addVst3Event(e, vst3::int32(e.frame - start), ids, changes, events);
        std::vector<float> left(frames, 9.0f), right(frames, 9.0f);
        EXPECT_EQ(
            instance.process(left.data(), right.data(), vst3::int32(frames), &changes, &events),
            vst3::kResultOk);
        render.left.insert(render.left.end(), left.begin(), left.end());
        render.right.insert(render.right.end(), right.begin(), right.end());
        start += frames;
    }
    return render;
}

} // namespace vst3_test
