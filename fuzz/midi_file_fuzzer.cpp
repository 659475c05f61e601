// The Standard MIDI File reader on any bytes. A file it accepts must come out as the renderer
// expects it: events in time order, at frames from 0 on, before the end of the part, with status
// bytes; one channel of one track is a part of it; and the same file read at another sample rate
// gives the same events in the same order.
#include "fuzz/fuzz_support.h"
#include "tools/talvo-render/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    render::Track track;
    std::string error;
    if (!render::parseMidi(data, size, 44100, track, error)) {
        fuzz::require(!error.empty());
        return 0;
    }
    std::int64_t previous = 0;
    for (const render::TimedEvent& event : track.events) {
        fuzz::require(event.frame >= previous && event.frame <= track.endFrame);
        fuzz::require(event.kind != render::TimedEvent::Kind::midi || (event.bytes[0] & 0x80));
        previous = event.frame;
    }
    // One channel of the first track only: a part of what the whole file gave.
    render::MidiSong part;
    const int channel = 1 + data[size - 1] % 16;
    fuzz::require(render::parseMidi(data, size, 44100, {{channel}, {1}}, part, error));
    fuzz::require(part.track.events.size() <= track.events.size());
    for (const render::TimedEvent& event : part.track.events)
        fuzz::require(event.kind != render::TimedEvent::Kind::midi ||
                      (event.bytes[0] & 0x0F) == channel - 1 || event.bytes[0] >= 0xF0);
    render::Track other;
    fuzz::require(render::parseMidi(data, size, 192000, other, error));
    fuzz::require(other.events.size() == track.events.size());
    for (std::size_t i = 0; i < track.events.size(); ++i)
        fuzz::require(std::memcmp(other.events[i].bytes, track.events[i].bytes, 3) == 0 &&
                      other.events[i].frame >= track.events[i].frame);
    return 0;
}
