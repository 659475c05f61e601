// talvo-editor-png: draws Talvo's editor panel, headless, for one factory program, as a PNG.
//
//   talvo-editor-png [--program N] [--scale PERCENT] [--about] OUTPUT.png
//
// N is 0 .. 63 (default 0); PERCENT is 100, 125, 150, 175 or 200 (default 100); --about shows
// the about box over the panel, as a click on the logo does.
#include "editor/synth_editor.h"
#include "platform/gui/cframe.h"
#include "tools/talvo-editor-png/editor_render.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Requested help goes to stdout and exits with 0; a command-line mistake goes to stderr with 2,
// which scripts can tell from the 1 that fail returns.
int usage(bool asked) {
    std::fprintf(asked ? stdout : stderr,
                 "usage: talvo-editor-png [--program N] [--scale PERCENT] [--about] OUTPUT.png\n"
                 "Draws the editor panel for factory program N (0 to 63, default 0) without a "
                 "window\nand writes it as a PNG image, at 100, 125, 150, 175 or 200 percent "
                 "(default 100).\n");
    return asked ? 0 : 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "talvo-editor-png: %s\n", message.c_str());
    return 1;
}

// Accepts a whole decimal text from 0 to 1000000 and leaves number untouched on failure. "12x" is
// refused because strtol stops at the x, before the terminator. The upper limit also keeps the
// cast to int from overflowing.
bool parseNumber(const char* text, int& number) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number fail.
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || value < 0 || value > 1000000)
        return false;
    number = int(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int program = 0;
    int scale = 100;
    bool about = false;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return usage(true);
        if (arg == "--program") {
            // Only the form of the number is checked here. The plug-in's own program count decides
            // the range later, in selectProgram, once a session exists.
            if (i + 1 >= argc || !parseNumber(argv[i + 1], program))
                return fail("--program needs a program number from 0 to 63");
            ++i;
        } else if (arg == "--scale") {
            // The range and the remainder together leave just the five listed scales: 110 % 25 is
            // 10, so 110 is refused, while 175 % 25 is 0.
            if (i + 1 >= argc || !parseNumber(argv[i + 1], scale) || scale < 100 || scale > 200 ||
                scale % 25 != 0)
                return fail("--scale needs 100, 125, 150, 175 or 200");
            ++i;
        } else if (arg == "--about") {
            about = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Anything starting with a dash that is not a known option ends here, so an output
            // file with such a name has to be given as "./-name.png".
            std::fprintf(stderr, "talvo-editor-png: unknown option %s\n", arg.c_str());
            return usage(false);
        } else if (output.empty()) {
            output = arg;
        } else {
            return usage(false);
        }
    }
    if (output.empty())
        return usage(false);

    std::string error;
    auto session = talvo::EditorSession::create(error);
    if (!session)
        return fail(error);
    if (!session->selectProgram(program))
        return fail("there is no program " + std::to_string(program) + " (0 to " +
                    std::to_string(session->plugin().effect()->numPrograms - 1) + ")");
    // Set before openEditor, so the scale is already in place when the plug-in gets effEditOpen.
    session->editor()->setScalePercent(scale);
    if (!session->openEditor())
        return fail("the editor did not open");
    if (about) {
        // A click on the logo panel, the way a user opens the about box.
        gui::CFrame* frame = session->frame();
        frame->onMouseDown(gui::CPoint(327, 71), gui::kLButton);
        frame->onMouseUp(gui::CPoint(327, 71), 0);
        // Gives the editor an idle call after the click and before writePng reads the surface.
        session->idle();
    }
    if (!session->writePng(output, error))
        return fail(error);
    session->closeEditor();
    return 0;
}
