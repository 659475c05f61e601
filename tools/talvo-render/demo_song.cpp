#include "demo_song.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace render {
namespace {

constexpr std::int64_t kTicksPerQuarter = 480;
constexpr std::int64_t kTicksPerSixteenth = kTicksPerQuarter / 4;
constexpr std::int64_t kMicrosecondsPerQuarter = 468750; // 128 bpm
constexpr std::int64_t kSixteenthsPerBar = 16;

// Chords, one per bar: Am | F | C | G, four times, then Am to close.
//
// The bass plays octave eighths on the roots; "80sPwmBass" sounds an octave below the written
// note. The pad's program voices every note as a spread minor triad (the oscillators sit at -12,
// +3 and +19 semitones), so its line picks notes whose minor triads fit each chord: A over Am and
// F (Fmaj7), E over C (Cmaj7), D over G (G11); ties make it glide between them. The lead, an
// octave up by its program, enters in bar 5.
const char* const kBassNotes =
    // bars 1-4
    "A2/2! A2/2 A3/2 A2/2 A2/2! A3/2 A2/2 A3/2 | F2/2! F2/2 F3/2 F2/2 F2/2! F3/2 F2/2 F3/2 | "
    "C3/2! C3/2 C4/2 C3/2 C3/2! C4/2 C3/2 C4/2 | G2/2! G2/2 G3/2 G2/2 G2/2! G3/2 A2/2 B2/2 | "
    // bars 5-8
    "A2/2! A2/2 A3/2 A2/2 A2/2! A3/2 A2/2 A3/2 | F2/2! F2/2 F3/2 F2/2 F2/2! F3/2 F2/2 F3/2 | "
    "C3/2! C3/2 C4/2 C3/2 C3/2! C4/2 C3/2 C4/2 | G2/2! G2/2 G3/2 G2/2 G2/2! G3/2 A2/2 B2/2 | "
    // bars 9-12: a sparser, syncopated figure for the second program
    "A2/3! A2/3 A3/2 r/2 A2/2! G2/2 E2/2 | F2/3! F2/3 F3/2 r/2 F2/2! E2/2 F2/2 | "
    "C3/3! C3/3 C4/2 r/2 C3/2! B2/2 G2/2 | G2/3! G2/3 G3/2 r/2 G2/2! A2/2 B2/2 | "
    // bars 13-16
    "A2/2! A2/2 A3/2 A2/2 A2/2! A3/2 A2/2 A3/2 | F2/2! F2/2 F3/2 F2/2 F2/2! F3/2 F2/2 F3/2 | "
    "C3/2! C3/2 C4/2 C3/2 C3/2! C4/2 C3/2 C4/2 | G2/2! G2/2 G3/2 G2/2 G2/2! G3/2 A2/2 B2/2 | "
    // bar 17
    "A2/16! |";

const char* const kPadNotes = "A3/8~ E4/8~ | A3/8~ D4/8~ | E4/16~ | D4/8~ E4/8~ | "
                              "A3/8~ E4/8~ | A3/8~ D4/8~ | E4/16~ | D4/8~ E4/8~ | "
                              "A3/8~ E4/8~ | A3/8~ D4/8~ | E4/16~ | D4/8~ E4/8~ | "
                              "A3/8~ E4/8~ | A3/8~ D4/8~ | E4/16~ | D4/8~ E4/8~ | "
                              "A3/16 |";

const char* const kLeadNotes =
    // bars 1-4: the lead rests
    "r/16 | r/16 | r/16 | r/16 | "
    // bars 5-8
    "E4/6! D4/2 C4/4 D4/4 | C4/6! A3/2 A3/8 | G3/4! C4/4 E4/4 G4/4 | F4/4! E4/2 D4/2 D4/8 | "
    // bars 9-12
    "A3/2! C4/2 E4/2 A4/2 G4/4 E4/4 | F4/4! E4/2 C4/2 A3/8 | G3/2! C4/2 E4/2 G4/2 E4/4 C4/4 | "
    "D4/4! B3/4 D4/4 G4/4 | "
    // bars 13-17
    "E4/2! A4/2 C5/4 B4/4 A4/4 | A4/6! G4/2 F4/4 E4/4 | E4/4! G4/4 C5/4 B4/2 G4/2 | "
    "D5/6! C5/2 B4/4 G4/4 | A4/16! |";

// Expression for the lead: (start, end) in sixteenths from the song's start.
struct Ramp {
    enum class Kind { bend, wheel } kind;
    double start;
    double end;
    int from; // bend: 14-bit value (8192 = centre); wheel: 0..127
    int to;
};

constexpr int kBendCentre = 8192;
// "SawLead 1" bends its oscillators by up to an octave, so a whole tone is a sixth of the range;
// "PwmLead" (bars 9-12) bends by two semitones, so a whole tone is all of it.
constexpr int kBendWholeTone = 8192 / 6;
constexpr int kBendWholeToneNarrow = 8191;

const Ramp kLeadRamps[] = {
    // bar 6: the long A swells into vibrato
    {Ramp::Kind::wheel, 5 * 16 + 8, 5 * 16 + 15, 0, 90},
    {Ramp::Kind::wheel, 5 * 16 + 15.5, 5 * 16 + 16, 90, 0},
    // bar 8: scoop up into the long D, then vibrato
    {Ramp::Kind::bend, 7 * 16 + 8, 7 * 16 + 9.5, kBendCentre - kBendWholeTone, kBendCentre},
    {Ramp::Kind::wheel, 7 * 16 + 10, 7 * 16 + 15, 0, 100},
    {Ramp::Kind::wheel, 7 * 16 + 15.5, 7 * 16 + 16, 100, 0},
    // bar 10: the long A bends up a whole tone and falls back
    {Ramp::Kind::bend, 9 * 16 + 10, 9 * 16 + 12, kBendCentre, kBendCentre + kBendWholeToneNarrow},
    {Ramp::Kind::bend, 9 * 16 + 13, 9 * 16 + 15, kBendCentre + kBendWholeToneNarrow, kBendCentre},
    // bar 13: a quick scoop into the first note
    {Ramp::Kind::bend, 12 * 16, 12 * 16 + 1, kBendCentre - kBendWholeTone, kBendCentre},
    // bar 17: the last note: scoop, then a slow vibrato swell
    {Ramp::Kind::bend, 16 * 16, 16 * 16 + 2, kBendCentre - kBendWholeTone, kBendCentre},
    {Ramp::Kind::wheel, 16 * 16 + 3, 16 * 16 + 13, 0, 110},
};

struct ProgramSwitch {
    std::int64_t sixteenth;
    const char* name;
};

// Every part changes sound for bars 9-12 and comes back for the last section. "HousePad 2"
// voices each note as root, fifth and octave, which fits the pad's line as well.
const ProgramSwitch kBassPrograms[] = {
    {0, "80sPwmBass"}, {8 * 16, "PulseBass 1"}, {12 * 16, "80sPwmBass"}};
const ProgramSwitch kPadPrograms[] = {
    {0, "HousePad 1"}, {8 * 16, "HousePad 2"}, {12 * 16, "HousePad 1"}};
const ProgramSwitch kLeadPrograms[] = {
    {0, "SawLead 1"}, {8 * 16, "PwmLead"}, {12 * 16, "SawLead 1"}};

class Clock {
public:
    explicit Clock(std::int64_t sampleRate) : rate_(sampleRate) {}
    // Exact: ticks * us-per-quarter * rate / (ticks-per-quarter * 1e6), rounded to nearest.
    std::int64_t frameAtTick(std::int64_t tick) const {
        const std::int64_t micros = tick * kMicrosecondsPerQuarter; // * 1/ppq
        const std::int64_t divisor = kTicksPerQuarter * 1000000;
        const std::int64_t whole = micros / divisor * rate_;
        const std::int64_t rest = micros % divisor * rate_;
        return whole + (2 * rest + divisor) / (2 * divisor);
    }
    std::int64_t frameAtSixteenth(double sixteenth) const {
        return frameAtTick(std::llround(sixteenth * kTicksPerSixteenth));
    }

private:
    std::int64_t rate_;
};

TimedEvent midiEvent(std::int64_t frame, int status, int data1, int data2) {
    TimedEvent event;
    event.frame = frame;
    event.kind = TimedEvent::Kind::midi;
    event.bytes[0] = std::uint8_t(status);
    event.bytes[1] = std::uint8_t(data1);
    event.bytes[2] = std::uint8_t(data2);
    return event;
}

// Sort key: program switches first at a frame, then note-offs, then everything else, so that a
// note ending where the next begins is released before the new one starts.
int orderAtFrame(const TimedEvent& e) {
    if (e.kind == TimedEvent::Kind::program)
        return 0;
    if ((e.bytes[0] & 0xF0) == 0x80)
        return 1;
    return 2;
}

struct PartScore {
    const char* name;
    float gain;
    const char* notes;
    int velocity;
    int accentVelocity;
    double gate;          // sounding share of a note's length
    double legatoOverlap; // sixteenths a tied note holds on under the next
    const ProgramSwitch* programs;
    std::size_t programCount;
    const Ramp* ramps;
    std::size_t rampCount;
};

Track buildPart(const PartScore& score, const Clock& clock) {
    Track track;
    track.name = score.name;
    track.gain = score.gain;
    std::vector<DemoNote> notes;
    std::string error;
    parseDemoNotes(score.notes, notes, error); // the texts are fixed; tests parse them
    for (std::size_t i = 0; i < score.programCount; ++i) {
        TimedEvent event;
        event.kind = TimedEvent::Kind::program;
        event.frame = clock.frameAtSixteenth(double(score.programs[i].sixteenth));
        event.programName = score.programs[i].name;
        track.events.push_back(event);
    }
    std::int64_t end = 0;
    for (const DemoNote& n : notes) {
        const double start = double(n.startSixteenth);
        const double length =
            n.legato ? n.lengthSixteenths + score.legatoOverlap : n.lengthSixteenths * score.gate;
        const int velocity = n.accent ? score.accentVelocity : score.velocity;
        track.events.push_back(midiEvent(clock.frameAtSixteenth(start), 0x90, n.note, velocity));
        track.events.push_back(midiEvent(clock.frameAtSixteenth(start + length), 0x80, n.note, 0));
        end = std::max(end, n.startSixteenth + n.lengthSixteenths);
    }
    for (std::size_t i = 0; i < score.rampCount; ++i) {
        const Ramp& r = score.ramps[i];
        // One step per 1/8 of a sixteenth (about 15 ms at this tempo).
        const int steps = std::max(1, int(std::lround((r.end - r.start) * 8)));
        for (int s = 0; s <= steps; ++s) {
            const double t = double(s) / steps;
            const int value = int(std::lround(r.from + (r.to - r.from) * t));
            const std::int64_t frame = clock.frameAtSixteenth(r.start + (r.end - r.start) * t);
            if (r.kind == Ramp::Kind::bend)
                track.events.push_back(midiEvent(frame, 0xE0, value & 0x7F, (value >> 7) & 0x7F));
            else
                track.events.push_back(midiEvent(frame, 0xB0, 1, value));
        }
    }
    std::stable_sort(track.events.begin(), track.events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) {
                         if (a.frame != b.frame)
                             return a.frame < b.frame;
                         return orderAtFrame(a) < orderAtFrame(b);
                     });
    track.endFrame = clock.frameAtSixteenth(double(end));
    return track;
}

int noteNumber(const std::string& name, bool& ok) {
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    ok = false;
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        return 0;
    int note = steps[name[0] - 'A'];
    std::size_t pos = 1;
    if (name[pos] == '#') {
        ++note;
        ++pos;
    } else if (name[pos] == 'b') {
        --note;
        ++pos;
    }
    if (pos + 1 != name.size() || name[pos] < '0' || name[pos] > '9')
        return 0;
    note += (name[pos] - '0' + 1) * 12; // C4 = 60
    ok = note >= 0 && note <= 127;
    return note;
}

} // namespace

bool parseDemoNotes(const std::string& text, std::vector<DemoNote>& notes, std::string& error) {
    notes.clear();
    std::istringstream in(text);
    std::string token;
    std::int64_t position = 0;
    while (in >> token) {
        if (token == "|") {
            if (position % kSixteenthsPerBar != 0) {
                error = "bar line at sixteenth " + std::to_string(position) + " is not on a bar";
                return false;
            }
            continue;
        }
        DemoNote note{position, 0, 0, false, false};
        while (!token.empty() && (token.back() == '!' || token.back() == '~')) {
            (token.back() == '!' ? note.accent : note.legato) = true;
            token.pop_back();
        }
        const std::size_t slash = token.find('/');
        if (slash == std::string::npos || slash + 1 == token.size()) {
            error = "token \"" + token + "\" has no /length";
            return false;
        }
        const std::string pitch = token.substr(0, slash);
        const std::string length = token.substr(slash + 1);
        if (length.find_first_not_of("0123456789") != std::string::npos || length.size() > 3) {
            error = "token \"" + token + "\" has a bad length";
            return false;
        }
        note.lengthSixteenths = std::stoll(length);
        if (note.lengthSixteenths <= 0) {
            error = "token \"" + token + "\" has length 0";
            return false;
        }
        if (pitch != "r") {
            bool ok = false;
            note.note = noteNumber(pitch, ok);
            if (!ok) {
                error = "token \"" + token + "\" has a bad note name";
                return false;
            }
            notes.push_back(note);
        }
        position += note.lengthSixteenths;
    }
    return true;
}

std::vector<Track> demoTracks(std::int64_t sampleRate) {
    const Clock clock(sampleRate);
    const PartScore scores[] = {
        {"bass", 0.22f, kBassNotes, 96, 118, 0.7, 0.0, kBassPrograms, std::size(kBassPrograms),
         nullptr, 0},
        {"pad", 0.36f, kPadNotes, 90, 90, 0.95, 1.0, kPadPrograms, std::size(kPadPrograms), nullptr,
         0},
        {"lead", 0.5f, kLeadNotes, 92, 112, 0.85, 0.0, kLeadPrograms, std::size(kLeadPrograms),
         kLeadRamps, std::size(kLeadRamps)},
    };
    std::vector<Track> tracks;
    for (const PartScore& score : scores)
        tracks.push_back(buildPart(score, clock));
    return tracks;
}

} // namespace render
