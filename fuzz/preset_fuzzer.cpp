// The fxp and fxb reader on any bytes, loading into a live instance of the plug-in as
// talvo-render's --load-fxp and --load-fxb do. What it applies lies in 0..1 (values outside are
// clamped), so the instance must go on playing a finite voice.
#include "fuzz/fuzz_support.h"
#include "tools/talvo-render/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<host::Plugin> plugin = fuzz::startedPlugin();
    std::string warning, error;
    const bool loaded = render::loadProgramData(*plugin, data, size, warning, error) ||
                        render::loadBankData(*plugin, data, size, warning, error);
    fuzz::require(loaded || !error.empty());
    if (!loaded)
        return 0;
    host::MidiEvents events(4);
    events.add(0, 0x90, 60, 100);
    events.add(300, 0x80, 60, 0);
    plugin->processEvents(events.get());
    fuzz::Outputs outputs;
    outputs.prepare(512, 0.0f);
    plugin->processReplacing(nullptr, outputs.get(), 512);
    fuzz::require(outputs.guardIntact() && outputs.finite());
    return 0;
}
