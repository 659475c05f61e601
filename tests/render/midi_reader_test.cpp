/*
 * Checks how Standard MIDI Files are turned into events timed in sample frames. The tests assemble
 * small files byte by byte with TrackBody and smf(), or wrap them with riff(), and hand them to
 * parseMidi(). Well-formed files mostly go through parse() and expectEvents(), which compare frame
 * and message bytes in order. Damaged files are either refused with an error or read up to the
 * damage with a warning, and the tables of cases fix which of the two happens and what the text
 * says. Many expected numbers follow from exact byte offsets, so a change to an event sequence can
 * shift them.
 */
#include "midi_file.h"
#include "smf_builder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace render_test;
using render_test::TempFolder;

namespace {

// A message with one data byte is expected with data2 = 0, as the program changes in the first
// test show.
struct Expected {
    std::int64_t frame;
    int status, data1, data2;
};

// Uses EXPECT_TRUE because the fatal ASSERT macros need a function that returns void. After a
// failed parse the caller still gets the track and goes on with its own checks.
render::Track parse(const Bytes& file, std::int64_t rate = 44100) {
    render::Track track;
    std::string error;
    EXPECT_TRUE(render::parseMidi(file.data(), file.size(), rate, track, error)) << error;
    return track;
}

void expectEvents(const render::Track& track, const std::vector<Expected>& expected) {
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves this helper
    // alone, and the calling test carries on.
    ASSERT_EQ(track.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const render::TimedEvent& e = track.events[i];
        EXPECT_EQ(e.frame, expected[i].frame) << "event " << i;
        // The casts to int make a failure print numbers, where raw bytes could be printed as
        // characters.
        EXPECT_EQ(std::make_tuple(int(e.bytes[0]), int(e.bytes[1]), int(e.bytes[2])),
                  std::make_tuple(expected[i].status, expected[i].data1, expected[i].data2))
            << "event " << i;
    }
}

TEST(MidiReader, RunningStatusAndVelocityZeroNoteOn) {
    // 96 ticks per quarter at the default 120 bpm: a quarter is 22050 frames.
    TrackBody t;
    t.event(0, {0x90, 60, 100})
        .event(96, {64, 90}) // running status: another note-on
        .event(96, {60, 0})  // note-on with velocity 0, kept as it is
        .event(48, {0x80, 64, 0})
        .event(0, {0xC3, 5}) // one data byte
        .event(1, {6})       // running status for a one-byte message
        .end();
    // Frames come from the total of ticks, rounded once: tick 240 is 240 * 229.6875 = 55125, and
    // tick 241 is 55354.6875, rounded to 55355.
    expectEvents(parse(smf(0, 96, {t})), {{0, 0x90, 60, 100},
                                          {22050, 0x90, 64, 90},
                                          {44100, 0x90, 60, 0},
                                          {55125, 0x80, 64, 0},
                                          {55125, 0xC3, 5, 0},
                                          {55355, 0xC3, 6, 0}}); // 1 tick = 229.6875 frames
}

TEST(MidiReader, TempoChangeMidSong) {
    // 480 ticks per quarter; 120 bpm for the first quarter, then 240 bpm, then 60 bpm.
    TrackBody t;
    // The ticks in front of a tempo event still run at the old tempo. The 240 before the last
    // change take 0.125 s, and the 240 after it take 0.5 s.
    t.event(0, {0x90, 60, 100})
        .tempo(480, 250000)
        .event(0, {0x80, 60, 0})   // at 0.5 s
        .event(480, {0x90, 62, 1}) // +0.25 s
        .tempo(240, 1000000)       // +0.125 s
        .event(240, {0x80, 62, 0}) // +0.5 s
        .end();
    // The final time lies exactly between two frames, which pins the rounding: a half goes up.
    expectEvents(parse(smf(0, 480, {t})), {{0, 0x90, 60, 100},
                                           {22050, 0x80, 60, 0},
                                           {33075, 0x90, 62, 1},
                                           {60638, 0x80, 62, 0}}); // 1.375 s = 60637.5 frames
}

TEST(MidiReader, TwoTracksMergeInTimeThenTrackOrder) {
    // Format 1: the tempo map in the first track applies to all of them.
    TrackBody tempo;
    tempo.tempo(0, 600000).tempo(960, 400000).end(0);
    TrackBody bass;
    bass.event(0, {0x91, 36, 100}).event(960, {0x81, 36, 0}).event(0, {0x91, 38, 100}).end(480);
    TrackBody lead;
    lead.event(480, {0x92, 72, 80}).event(480, {0x82, 72, 0}).event(480, {0xE2, 0, 64}).end();
    // All three tracks meet at tick 960. The two bass events come first, in their own order, and
    // then the lead's, so a note-off stays ahead of the note-on that follows it in the same track.
    const render::Track track = parse(smf(1, 480, {tempo, bass, lead}));
    // 0.6 s per quarter for two quarters (480 ticks each), then 0.4 s per quarter.
    expectEvents(track, {{0, 0x91, 36, 100},
                         {26460, 0x92, 72, 80},
                         {52920, 0x81, 36, 0},
                         {52920, 0x91, 38, 100},
                         {52920, 0x82, 72, 0},
                         {70560, 0xE2, 0, 64}});
    EXPECT_EQ(track.endFrame, 70560); // the bass track's end mark lies at the same time
}

TEST(MidiReader, MetaAndSysexAreSkippedAndAnEndMarkLengthensTheSong) {
    TrackBody t;
    // The delta times of skipped events still count. The text event must also leave the running
    // status alone, because the {60, 0} after it relies on the 0x90 before it.
    t.event(0, {0xFF, 0x03, 4, 'S', 'o', 'n', 'g'}) // track name
        .event(0, {0xF0, 3, 0x7E, 0x7F, 0xF7})      // sysex
        .event(0, {0x90, 60, 100})
        .event(0, {0xFF, 0x01, 2, 'h', 'i'}) // text between running-status events
        .event(96, {60, 0})
        .event(0, {0xF7, 2, 0x01, 0x02})           // sysex continuation packet
        .event(96, {0xFF, 0x06, 3, 'e', 'n', 'd'}) // marker after the last note
        .end(96);
    const render::Track track = parse(smf(0, 96, {t}));
    expectEvents(track, {{0, 0x90, 60, 100}, {22050, 0x90, 60, 0}});
    // The marker lies at tick 192 and the end mark at 288, three quarters of 22050 frames,
    // although the last note ends after one.
    EXPECT_EQ(track.endFrame, 66150);
}

TEST(MidiReader, ManySmallStepsDoNotDrift) {
    // 1000 events one tick apart at 960 ticks per quarter and 500001 us per quarter: a tick is
    // 22.968... frames, so rounding per step would drift by hundreds of frames.
    TrackBody t;
    t.tempo(0, 500001);
    for (int i = 0; i < 1000; ++i)
        t.event(1, {0xB0, 1, i % 128});
    t.end();
    const render::Track track = parse(smf(0, 960, {t}));
    ASSERT_EQ(track.events.size(), 1000u);
    // The step of 111 samples ten events from the first to the thousandth, where an accumulated
    // error would be largest.
    for (std::int64_t i = 1; i <= 1000; i += 111) {
        // Exact: i * 500001 / 960 microseconds, at 44100 frames per second, rounded.
        const std::int64_t num = i * 500001 * 44100;
        const std::int64_t den = 960 * std::int64_t{1000000};
        // Integer rounding to the nearest frame: adding half of den before dividing, with both
        // sides doubled to stay whole. For i = 1 the quotient is about 22.97, which gives 23.
        EXPECT_EQ(track.events[std::size_t(i - 1)].frame, (2 * num + den) / (2 * den)) << i;
    }
}

TEST(MidiReader, SmpteDivision) {
    // 25 frames per second, 40 ticks per frame: 1000 ticks per second.
    TrackBody t;
    t.event(500, {0x90, 60, 100}).event(500, {0x80, 60, 0}).end();
    // The high byte holds the frame rate as a negative number in two's complement, 256 - 25 = 231,
    // and the low byte the ticks per frame. Time is then absolute and needs no tempo: 500 ticks
    // are 0.5 s, or 24000 frames at 48 kHz.
    const int division = ((256 - 25) << 8) | 40;
    expectEvents(parse(smf(0, division, {t}), 48000),
                 {{24000, 0x90, 60, 100}, {48000, 0x80, 60, 0}});
}

TEST(MidiReader, MalformedFilesAreRefusedWithAReason) {
    TrackBody good;
    good.event(0, {0x90, 60, 100}).end();
    // The layout behind the offsets below: format in bytes 8 and 9, track count in 10 and 11,
    // division in 12 and 13, the track's chunk header from 14 and its events from 22.
    const Bytes valid = smf(0, 96, {good});
    auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes b = valid;
        b[at] = value;
        return b;
    };
    // Wraps raw bytes as the one track of a file without adding an end mark. The first byte of the
    // list therefore lies at byte 22, the position named in the message for the event that is cut
    // off.
    auto body = [](std::initializer_list<int> bytes) {
        TrackBody t;
        append(t.bytes, bytes);
        return smf(0, 96, {t});
    };
    Bytes truncatedHeader(valid.begin(), valid.begin() + 10);
    Bytes noTrack(valid.begin(), valid.begin() + 18); // ends inside the first chunk header
    // A track cut by the end of the file is read up to the cut, but not past a fault before it.
    Bytes cutAfterFault = body({0x00, 60, 100, 0x00, 0x90, 60, 100});
    // Byte 21 is the low byte of the track length, so the track now claims 64 bytes where 7
    // follow. The cut alone would be forgiven, but the stray data byte in the first event comes
    // before it and decides the result.
    cutAfterFault[21] = 0x40;
    Bytes unpadded = riff("RMID", {{"LIST", Bytes(3, 'x')}});
    // The chunk of 3 bytes is padded to an even length, and this drops the pad byte. The reader
    // must not step past the end of the file while looking for the next chunk.
    unpadded.pop_back();
    // Each message is a part of the expected error. The "too long" delta decodes to 33554431
    // ticks, which at 96 per quarter and 120 bpm is about 48 hours. In the last case the fault is
    // placed at byte 23 counted within the data chunk, which itself starts at byte 20.
    const struct {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"empty", {}, "not a Standard MIDI File"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'},
         "not a Standard MIDI File"},
        {"truncated header", truncatedHeader, "truncated"},
        {"no whole track", noTrack, "the file ends before its first track"},
        {"cut after a fault", cutAfterFault, "data byte without a status byte"},
        {"format 2", changed(9, 2), "format 2"},
        {"no division", changed(13, 0), "time division"},
        {"event cut off", body({0x00, 0x90, 60}), "track 1 at byte 22: event runs past"},
        {"data without status", body({0x00, 60, 100}), "data byte without a status byte"},
        {"status inside data", body({0x00, 0x90, 0x90, 100}), "data byte expected"},
        {"five-byte number", body({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}), "longer than four"},
        {"meta cut off", body({0x00, 0xFF, 0x01, 10, 'a'}), "meta event runs past"},
        {"sysex cut off", body({0x00, 0xF0, 10, 1}), "sysex event runs past"},
        {"bad tempo", body({0x00, 0xFF, 0x51, 2, 1, 2}), "tempo event of length 2"},
        {"zero tempo", body({0x00, 0xFF, 0x51, 3, 0, 0, 0}), "tempo of 0"},
        {"system message", body({0x00, 0xF8}), "not allowed in a MIDI file"},
        {"too long", body({0x8F, 0xFF, 0xFF, 0x7F, 0x90, 60, 1}), "longer than 24 hours"},
        {"a wave file", riff("WAVE", {{"data", valid}}),
         "a RIFF file of form \"WAVE\", not RIFF MIDI (\"RMID\")"},
        {"RIFF MIDI without data", riff("RMID", {{"LIST", Bytes(4, 'x')}}),
         "a RIFF MIDI file without a \"data\" chunk"},
        {"RIFF without a form", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}, "a RIFF file of form none"},
        {"RIFF MIDI, an odd last chunk without its pad byte", unpadded,
         "a RIFF MIDI file without a \"data\" chunk"},
        {"RIFF MIDI, bad data", riff("RMID", {{"data", changed(23, 60)}}),
         "in its \"data\" chunk (from byte 20): track 1 at byte 23: data byte without"},
    };
    for (const auto& c : cases) {
        // A fresh track and error for each case keep a message from an earlier one from satisfying
        // the check.
        render::Track track;
        std::string error;
        EXPECT_FALSE(render::parseMidi(c.file.data(), c.file.size(), 44100, track, error))
            << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

// RIFF MIDI (.rmi): the Standard MIDI File in the "data" chunk, after any other chunks. (Files
// that are refused are among the malformed ones above.)
TEST(MidiReader, RiffMidiFilesAreReadFromTheirDataChunk) {
    TrackBody t;
    t.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    const Bytes song = smf(0, 96, {t});
    // The 13 bytes are followed by a pad byte, which the reader has to skip to find the "data"
    // chunk behind it.
    const Bytes info = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 1, 0, 0, 0, 'x'}; // odd: padded
    expectEvents(parse(riff("RMID", {{"LIST", info}, {"data", song}})),
                 {{0, 0x90, 60, 100}, {22050, 0x80, 60, 0}});

    // A data chunk that the end of the file cuts short is read as far as it goes.
    Bytes cut = riff("RMID", {{"data", song}});
    // The last 4 bytes are the end mark: its delta time, 0xFF, 0x2F and 0. Both notes events stay
    // whole, while the chunk still claims its full size.
    cut.resize(cut.size() - 4);
    render::MidiSong read;
    std::string error;
    ASSERT_TRUE(render::parseMidi(cut.data(), cut.size(), 44100, {}, read, error)) << error;
    ASSERT_EQ(read.warnings.size(), 1u);
    // rfind with position 0 can match at the start alone, so this tests that the warning begins
    // with the chunk's name.
    EXPECT_EQ(read.warnings[0].rfind("in its \"data\" chunk: track 1", 0), 0u) << read.warnings[0];
    EXPECT_EQ(read.track.events.size(), 2u);
}

TEST(MidiReader, ADamagedFileIsReadAsFarAsItGoesWithAWarningNamingTheTrack) {
    TrackBody first;
    first.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    TrackBody second;
    second.event(0, {0x91, 64, 90}).event(192, {0x81, 64, 0}).event(0, {0x91, 67, 90});
    second.event(96, {0x81, 67, 0}).end();
    const Bytes whole = smf(1, 96, {first, second});
    // File header, first chunk header, first body and second chunk header: 14 + 8 + 12 + 8 = 42.
    // The second chunk itself starts at byte 34, the position that the warnings name.
    const std::size_t secondBody = 14 + 8 + first.bytes.size() + 8;
    auto cutAt = [&](std::size_t size) { return Bytes(whole.begin(), whole.begin() + size); };
    TrackBody unended;
    unended.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0});
    Bytes threeAnnounced = whole;
    // Byte 11 is the low byte of the track count in the header.
    threeAnnounced[11] = 3;
    // The second track is 4 + 5 + 4 + 4 + 4 = 21 bytes long; the 5 is due to the delta of 192,
    // which takes two bytes. A cut after 7 thus falls inside its second event, and one after 13
    // falls right behind its third, a note-on.
    const struct {
        const char* name;
        Bytes file;
        int notes;           // note-ons read
        const char* warning; // the one warning
    } cases[] = {
        // Inside the second track's second event: its first event is read.
        {"cut inside an event", cutAt(secondBody + 7), 2,
         "track 2 at byte 34 claims 21 bytes, but the file ends after 7"},
        {"cut between events", cutAt(secondBody + 13), 3, "track 2 at byte 34 claims"},
        {"cut inside a chunk header", cutAt(secondBody - 3), 1,
         "the header announces 2 tracks, the file holds 1"},
        {"tracks missing", threeAnnounced, 3, "the header announces 3 tracks, the file holds 2"},
        {"no end-of-track event", smf(0, 96, {unended}), 1, "track 1 has no end-of-track event"},
    };
    for (const auto& c : cases) {
        render::MidiSong song;
        std::string error;
        ASSERT_TRUE(render::parseMidi(c.file.data(), c.file.size(), 44100, {}, song, error))
            << c.name << ": " << error;
        int notes = 0;
        for (const render::TimedEvent& e : song.track.events)
            notes += (e.bytes[0] & 0xF0) == 0x90;
        EXPECT_EQ(notes, c.notes) << c.name;
        // One cause gives one warning: a track that is cut short has lost its end mark too, but
        // that is not reported as well.
        ASSERT_EQ(song.warnings.size(), 1u) << c.name;
        EXPECT_NE(song.warnings[0].find(c.warning), std::string::npos)
            << c.name << ": " << song.warnings[0];
    }
    render::MidiSong song;
    std::string error;
    // The undamaged file is the control: it must give no warning at all.
    ASSERT_TRUE(render::parseMidi(whole.data(), whole.size(), 44100, {}, song, error));
    EXPECT_TRUE(song.warnings.empty());
}

// Format 1: a tempo track, then two tracks that share channel 2 and use channels 1 and 10.
Bytes band() {
    TrackBody tempo;
    // The end mark at tick 960 lies far behind the last note of the other tracks, at tick 192, so
    // it alone sets the length of the song.
    tempo.event(0, {0xFF, 0x03, 5, 'T', 'e', 'm', 'p', 'o'}).tempo(0, 250000).end(960);
    TrackBody bass;
    bass.event(0, {0xFF, 0x03, 4, 'B', 'a', 's', 's'})
        .event(0, {0x91, 36, 100})
        .event(0, {0xB1, 1, 64})
        .event(96, {0x81, 36, 0})
        .event(0, {0x90, 40, 100})
        .event(96, {0xE1, 0, 80})
        .event(0, {0x80, 40, 0})
        .end();
    TrackBody drums;
    // The note-on of velocity 0 makes channel 2 appear in this track without adding a note, which
    // the summaries at the end of the next test tell apart.
    drums
        .event(0, {0xFF, 0x03, 6, 'D', 'r', 'u', 'm', 's', 0x07}) // a bell, shown as a space
        .event(48, {0x99, 38, 127})
        .event(0, {0x91, 50, 0}) // velocity 0: not a note
        .event(48, {0x89, 38, 0})
        .event(0, {0xB9, 123, 0})
        .end();
    return smf(1, 96, {tempo, bass, drums});
}

TEST(MidiReader, ChannelsAndTracksSelectTheirEventsAndKeepTheTempoMapAndLength) {
    const Bytes file = band();
    // A selection lists channels first and then tracks, both counted from 1. An empty list sets no
    // limit, two filled lists must both match, and the order within a list does not change the
    // order of events.
    const struct {
        const char* name;
        render::MidiSelection keep;
        std::vector<Expected> events;
    } cases[] = {
        // 240 beats per minute: a tick of 96 per quarter is 114.84375 frames.
        {"everything",
         {},
         {{0, 0x91, 36, 100},
          {0, 0xB1, 1, 64},
          {5513, 0x99, 38, 127},
          {5513, 0x91, 50, 0},
          {11025, 0x81, 36, 0},
          {11025, 0x90, 40, 100},
          {11025, 0x89, 38, 0},
          {11025, 0xB9, 123, 0},
          {22050, 0xE1, 0, 80},
          {22050, 0x80, 40, 0}}},
        {"channel 2",
         {{2}, {}},
         {{0, 0x91, 36, 100},
          {0, 0xB1, 1, 64},
          {5513, 0x91, 50, 0},
          {11025, 0x81, 36, 0},
          {22050, 0xE1, 0, 80}}},
        {"channel 10 and 1",
         {{10, 1}, {}},
         {{5513, 0x99, 38, 127},
          {11025, 0x90, 40, 100},
          {11025, 0x89, 38, 0},
          {11025, 0xB9, 123, 0},
          {22050, 0x80, 40, 0}}},
        {"track 3",
         {{}, {3}},
         {{5513, 0x99, 38, 127}, {5513, 0x91, 50, 0}, {11025, 0x89, 38, 0}, {11025, 0xB9, 123, 0}}},
        {"track 2 on channel 2",
         {{2}, {2}},
         {{0, 0x91, 36, 100}, {0, 0xB1, 1, 64}, {11025, 0x81, 36, 0}, {22050, 0xE1, 0, 80}}},
        {"the tempo track", {{}, {1}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        render::MidiSong song;
        std::string error;
        ASSERT_TRUE(render::parseMidi(file.data(), file.size(), 44100, c.keep, song, error))
            << error;
        expectEvents(song.track, c.events);
        // Ten quarters of 0.25 s are 2.5 s, or 110250 frames. Tempo and end mark apply even where
        // the selection leaves out the first track.
        EXPECT_EQ(song.track.endFrame, 110250) << "the tempo track's end mark, 960 ticks in";
        // The summaries cover the whole file, whatever the selection keeps.
        ASSERT_EQ(song.tracks.size(), 3u);
    }
    render::MidiSong song;
    std::string error;
    ASSERT_TRUE(render::parseMidi(file.data(), file.size(), 44100, {}, song, error));
    // Bit n of channels stands for channel n + 1: 0x0003 is channels 1 and 2, and 0x0202 is
    // channels 2 and 10. The bell at the end of the drum track's name comes back as a space, hence
    // "Drums ".
    const struct {
        const char* name;
        std::uint16_t channels;
        std::int64_t notes;
    } summaries[] = {{"Tempo", 0, 0}, {"Bass", 0x0003, 2}, {"Drums ", 0x0202, 1}};
    for (std::size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(song.tracks[t].name, summaries[t].name) << t;
        EXPECT_EQ(song.tracks[t].channels, summaries[t].channels) << t;
        EXPECT_EQ(song.tracks[t].notes, summaries[t].notes) << t;
    }
}

TEST(MidiReader, ProgramChangesBecomeProgramSwitches) {
    TrackBody t;
    t.event(0, {0xC0, 41}).event(0, {0x90, 60, 100}).event(96, {0xC5, 7}).end();
    render::Track track = parse(smf(0, 96, {t}));
    // Converts the track in place. Both program changes become switches although they are on
    // channels 1 and 6, the number is the data byte as it stands, and frames and the note between
    // them are left alone.
    render::programChangesToSwitches(track);
    ASSERT_EQ(track.events.size(), 3u);
    EXPECT_EQ(track.events[0].kind, render::TimedEvent::Kind::program);
    EXPECT_EQ(track.events[0].program, 41);
    EXPECT_EQ(track.events[1].kind, render::TimedEvent::Kind::midi);
    EXPECT_EQ(track.events[2].kind, render::TimedEvent::Kind::program);
    EXPECT_EQ(track.events[2].program, 7);
    EXPECT_EQ(track.events[2].frame, 22050);
}

TEST(MidiReader, FileErrorsAndWarningsNameTheFile) {
    render::MidiSong song;
    std::string error;
    EXPECT_FALSE(render::readMidiFile("/nonexistent/song.mid", 44100, {}, song, error));
    EXPECT_NE(error.find("/nonexistent/song.mid: cannot open"), std::string::npos) << error;
    TempFolder folder;
    TrackBody unended;
    unended.event(0, {0x90, 60, 100});
    folder.write("open.mid", smf(0, 96, {unended}));
    // The same song and error are passed on from the failed call above, and the count below
    // expects just the one warning of this read.
    ASSERT_TRUE(render::readMidiFile(folder.file("open.mid"), 44100, {}, song, error)) << error;
    ASSERT_EQ(song.warnings.size(), 1u);
    // The warning must start with the path, followed by the text that parseMidi() gives for a
    // track without an end mark.
    EXPECT_EQ(song.warnings[0].rfind(folder.file("open.mid") + ": track 1 ", 0), 0u)
        << song.warnings[0];
}

} // namespace
