/*
 * Runs the linked-in plug-in through host dispatch calls and writes its editor's surface out as a
 * PNG. A session comes from create, which loads the library, makes the instance and starts it; the
 * other methods all work through that instance. openEditor has to succeed before writePng, which
 * otherwise reports an error. The editor and frame are looked up from the effect on each call, so
 * the session holds no pointer to either.
 */
#include "tools/talvo-editor-png/editor_render.h"

#include "editor/synth_editor.h"
#include "platform/gui/cframe.h"
#include "platform/gui/headless/png_writer.h"
#include "platform/vst2/audioeffect.h"
#include "shell/synth_plugin.h"

namespace talvo {

namespace {

vst2::AEffect* VST_CALLBACK linkedEntry(vst2::HostCallback audioMaster) {
    return createEffect(audioMaster);
}

constexpr float kSampleRate = 44100.0f;
constexpr vst2::VstInt32 kBlockSize = 512;

} // namespace

std::unique_ptr<EditorSession> EditorSession::create(std::string& error) {
    std::unique_ptr<EditorSession> session(new EditorSession());
    session->library = host::Library::inProcess(&linkedEntry, "talvo (linked in)");
    // The instance is made from the library the session also owns. The library member is declared
    // first, so the instance is destroyed before it.
    session->instance = host::Plugin::create(*session->library, host::HostConfig{}, error);
    if (!session->instance)
        return nullptr;
    session->instance->start(kSampleRate, kBlockSize);
    return session;
}

bool EditorSession::selectProgram(int program) {
    if (program < 0 || program >= instance->effect()->numPrograms)
        return false;
    instance->dispatch(vst2::effSetProgram, 0, program);
    // Reads the program back, so a switch that did not take effect also returns false.
    return instance->dispatch(vst2::effGetProgram) == program;
}

bool EditorSession::openEditor() {
    if (instance->dispatch(vst2::effEditOpen, 0, 0, nullptr) != 1)
        return false;
    idle();
    return frame() != nullptr;
}

void EditorSession::idle() {
    instance->dispatch(vst2::effEditIdle);
}

void EditorSession::closeEditor() {
    instance->dispatch(vst2::effEditClose);
}

SynthEditor* EditorSession::editor() const {
    vst2::AudioEffect* effect = vst2::AudioEffect::fromAeffect(instance->effect());
    // The cast is unchecked and relies on this plug-in's editor being a SynthEditor.
    return effect ? static_cast<SynthEditor*>(effect->getEditor()) : nullptr;
}

gui::CFrame* EditorSession::frame() const {
    SynthEditor* e = editor();
    return e ? e->getFrame() : nullptr;
}

bool EditorSession::writePng(const std::string& path, std::string& error) const {
    gui::CFrame* f = frame();
    if (!f) {
        error = "the editor is not open";
        return false;
    }
    if (!gui::writePng(path.c_str(), f->getSurface(), f->getSurfaceWidth(),
                       f->getSurfaceHeight())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace talvo
