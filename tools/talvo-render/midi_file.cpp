/*
 * Turns a Standard MIDI File, bare or wrapped in RIFF, into one list of channel messages stamped
 * with sample frames. A TrackParser per track chunk appends channel messages and tempo changes,
 * keyed by tick, track and order, to two vectors shared by the tracks. The TimeMap is built only
 * after the tracks are read, because a tempo change in one track governs the ticks of the others.
 * The messages are then sorted, filtered by the track and channel selection and converted to
 * frames. Failures return false with a text that outer layers prefix with their context, while a
 * file that ends early yields warnings and what could be read.
 */
#include "midi_file.h"

#include "presets/file_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

namespace render {
namespace {

constexpr std::uint32_t kDefaultTempo = 500000; // microseconds per quarter note (120 bpm)
// 256 MiB; the refusal text in readMidiFile states this limit in words, so the two must change
// together.
constexpr std::size_t kMaxFileBytes = 256u << 20;

// One channel message. The triple (tick, track, order) is unique and serves as the sort key; tick
// counts from the start of the song, not from the previous event. bytes[2] stays 0 for messages
// with a single data byte.
struct RawEvent {
    std::int64_t tick;
    std::int32_t track;
    std::int32_t order; // position within its track
    std::uint8_t bytes[3];
};

// Uses the same key as RawEvent, with order drawn from the same per-track counter. The tempo is
// never 0, because TrackParser refuses that value and TimeMap divides by it.
struct TempoChange {
    std::int64_t tick;
    std::int32_t track;
    std::int32_t order;
    std::uint32_t microsecondsPerQuarter;
};

// Big-endian, for a count of up to 4. The bytes 07 A1 20 give 0x07A120, which is 500000.
std::uint32_t readBig(const std::uint8_t* p, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | p[i];
    return value;
}

std::string at(std::size_t offset) {
    return "at byte " + std::to_string(offset);
}

std::uint32_t readLittle32(const std::uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit after moving 24 places.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The caller must already know that four bytes are readable at p.
bool hasTag(const std::uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

// A RIFF MIDI file: "RIFF", its size, the form "RMID", then chunks (little-endian sizes, each
// padded to an even length), one of them "data" with the Standard MIDI File. Finds that chunk;
// one that the end of the file cuts short keeps what there is, and the SMF reader says what is
// missing. Answers false with `error` for a RIFF file of another form or without the chunk.
bool findRiffMidiData(const std::uint8_t* data, std::size_t size, std::size_t& offset,
                      std::size_t& length, std::string& error) {
    if (size < 12 || !hasTag(data + 8, "RMID")) {
        const std::string form =
            size < 12 ? std::string("none") : "\"" + std::string(data + 8, data + 12) + "\"";
        error = "a RIFF file of form " + form + ", not RIFF MIDI (\"RMID\")";
        return false;
    }
    // pos never exceeds size, so the unsigned subtraction cannot wrap: size is at least 12 here,
    // and a chunk that would overrun the file ends the loop.
    for (std::size_t pos = 12; size - pos >= 8;) {
        const std::uint32_t chunk = readLittle32(data + pos + 4);
        const std::size_t body = pos + 8;
        if (hasTag(data + pos, "data")) {
            offset = body;
            // A chunk that claims 1000 bytes with 600 left in the file gets length 600.
            length = std::min<std::size_t>(chunk, size - body);
            return true;
        }
        // The chunk, and its pad byte after an odd length, must lie within the file.
        if (chunk > size - body || (chunk & 1u) > size - body - chunk)
            break;
        // A chunk of 5 bytes advances by 6, its pad byte included.
        pos = body + chunk + (chunk & 1u);
    }
    error = "a RIFF MIDI file without a \"data\" chunk";
    return false;
}

// Reads one track's events. A track whose chunk the end of the file cuts short (`cut`) is read
// up to the last whole event; anything that cannot be decoded is refused all the same.
class TrackParser {
public:
    // begin and end are offsets into file, not into the chunk, so error texts name positions in
    // the whole buffer. The track number counts from 0 and is shown counting from 1.
    TrackParser(const std::uint8_t* file, std::size_t begin, std::size_t end, std::int32_t track,
                bool cut)
        : file_(file), pos_(begin), end_(end), track_(track), cut_(cut) {}

    // False with `error`, or with cutShort() when the end of a cut chunk came inside an event
    // (the events before it are kept).
    bool parse(std::vector<RawEvent>& events, std::vector<TempoChange>& tempos,
               std::int64_t& lastTick, TrackSummary& summary, std::string& error) {
        std::int64_t tick = 0;
        // 0 means no channel message seen yet; a real status is at least 0x80. Meta and sysex
        // events leave this value as it is.
        std::uint8_t runningStatus = 0;
        std::int32_t order = 0;
        while (pos_ < end_) {
            const std::size_t eventStart = pos_;
            std::uint32_t delta = 0;
            if (!readVariable(delta, error))
                return false;
            // Each delta is below 2^28, so the 64-bit sum has ample room for long tracks.
            tick += delta;
            if (pos_ >= end_)
                return runsPast(error, eventStart, "event runs past the end of the track");
            std::uint8_t status = file_[pos_];
            if (status < 0x80) {
                // Running status: the data bytes of another message with the previous status.
                if (runningStatus == 0)
                    return fail(error, pos_, "data byte without a status byte");
                // pos_ stays on this byte, because it is the first data byte and the loop below
                // reads it. After 90 3C 40, the bytes 00 3E 40 mean delta 0 and another 0x90
                // message with data 3E 40.
                status = runningStatus;
            } else {
                ++pos_;
            }
            if (status == 0xFF) {
                if (pos_ >= end_)
                    return runsPast(error, eventStart, "meta event runs past the end of the track");
                const std::uint8_t type = file_[pos_++];
                std::uint32_t length = 0;
                if (!readVariable(length, error))
                    return false;
                // Comparing with the bytes left, rather than adding length to pos_, cannot wrap.
                // It also guarantees that the payload reads below stay inside the chunk.
                if (length > end_ - pos_)
                    return runsPast(error, eventStart, "meta event runs past the end of the track");
                // The first name event wins. The flag, not an empty name, records that it was
                // seen, so an empty first name is kept too.
                if (type == 0x03 && !named_) {
                    named_ = true;
                    summary.name = printable(file_ + pos_, length);
                }
                if (type == 0x51) {
                    if (length != 3)
                        return fail(error, eventStart,
                                    "tempo event of length " + std::to_string(length) + ", not 3");
                    const std::uint32_t tempo = readBig(file_ + pos_, 3);
                    // A tempo of 0 would become a divisor in TimeMap::scaledMicroseconds.
                    if (tempo == 0)
                        return fail(error, eventStart, "tempo of 0 microseconds per quarter");
                    tempos.push_back({tick, track_, order++, tempo});
                }
                // Skips the payload by its announced length, so meta types not handled here pass
                // without effect.
                pos_ += length;
                if (type == 0x2F) {
                    // The end mark counts towards the song length, which preserves silence after
                    // the last message. With a last message at tick 960 and the mark at 1920, the
                    // song runs to 1920. Since lastTick is shared, the longest track decides.
                    lastTick = std::max(lastTick, tick);
                    endMark_ = true;
                    return true; // end of track; anything after it in the chunk is ignored
                }
                continue;
            }
            // Sysex data is stepped over and not kept.
            if (status == 0xF0 || status == 0xF7) {
                std::uint32_t length = 0;
                if (!readVariable(length, error))
                    return false;
                if (length > end_ - pos_)
                    return runsPast(error, eventStart,
                                    "sysex event runs past the end of the track");
                pos_ += length;
                continue;
            }
            // Statuses 0xF1 to 0xF6 and 0xF8 to 0xFE end up here.
            if (status >= 0xF0)
                return fail(error, eventStart,
                            "status byte " + hex(status) + " is not allowed in a MIDI file");
            runningStatus = status;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
            // channel messages two.
            const int dataCount = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            RawEvent event{tick, track_, order++, {status, 0, 0}};
            for (int i = 0; i < dataCount; ++i) {
                if (pos_ >= end_)
                    return runsPast(error, eventStart, "event runs past the end of the track");
                const std::uint8_t byte = file_[pos_++];
                // A set high bit marks a status byte where data is due. This is refused even in a
                // cut chunk, since fail() leaves cutShort_ alone.
                if (byte >= 0x80)
                    return fail(error, pos_ - 1, "data byte expected, found " + hex(byte));
                event.bytes[1 + i] = byte;
            }
            // Stored only once its data bytes are complete, so a message cut in half never reaches
            // the list.
            events.push_back(event);
            lastTick = std::max(lastTick, tick);
            // Bit 0 stands for channel 1, so status 0x93 sets bit 3. Any channel message marks its
            // channel, not just notes.
            summary.channels |= std::uint16_t(1u << (status & 0x0F));
            // By MIDI convention a note-on with velocity 0 is a note-off, so it is not counted as
            // a note.
            if ((status & 0xF0) == 0x90 && event.bytes[2] > 0) {
                ++summary.notes;
                ++summary.notesOnChannel[status & 0x0F];
            }
        }
        // The chunk ended on an event boundary without an end mark; parseSmf learns of that
        // through sawEndMark().
        return true;
    }

    bool sawEndMark() const { return endMark_; }
    bool cutShort() const { return cutShort_; }

private:
    static std::string hex(std::uint8_t byte) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02X", byte);
        return text;
    }

    // Returns false in every case, so that callers can report and leave in one statement.
    bool fail(std::string& error, std::size_t offset, const std::string& what) const {
        error = "track " + std::to_string(track_ + 1) + " " + at(offset) + ": " + what;
        return false;
    }

    // An event that the end of the data cuts off: the damage of a cut chunk, otherwise malformed.
    bool runsPast(std::string& error, std::size_t offset, const std::string& what) {
        // The error text is written even for a tolerated cut. parseSmf decides by cutShort(), so
        // text may remain in error after a successful parse and only the return value tells the
        // outcome.
        cutShort_ = cut_;
        return fail(error, offset, what);
    }

    static std::string printable(const std::uint8_t* text, std::size_t length) {
        std::string out;
        // Control characters become spaces, which keeps line breaks out of the name. Bytes from
        // 0x80 up pass unchanged, with no assumption about their encoding.
        for (std::size_t i = 0; i < length; ++i)
            out += text[i] < 0x20 || text[i] == 0x7F ? ' ' : char(text[i]);
        return out;
    }

    // Variable-length quantity: at most four bytes of seven bits.
    bool readVariable(std::uint32_t& value, std::string& error) {
        // Kept so that errors point to the first byte of the number.
        const std::size_t start = pos_;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= end_)
                return runsPast(error, start, "number runs past the end of the track");
            const std::uint8_t byte = file_[pos_++];
            // Seven bits per byte, highest group first, with the high bit meaning that more
            // follows: 81 48 gives 1 * 128 + 72 = 200.
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0)
                return true;
        }
        return fail(error, start, "variable-length number longer than four bytes");
    }

    const std::uint8_t* file_;
    // Never passes end_, which is what makes the unsigned end_ - pos_ valid.
    std::size_t pos_;
    std::size_t end_;
    std::int32_t track_;
    bool cut_;
    bool cutShort_ = false;
    bool endMark_ = false;
    bool named_ = false;
};

// Converts ticks to frames. Time is kept exactly: in ticks-per-quarter files as microseconds
// times ticks-per-quarter (an integer), so that no rounding accumulates over tempo changes; the
// only rounding is the final one to the nearest frame.
class TimeMap {
public:
    // Takes the tempo list by value because it sorts it. Call validDivision() before frameOf(): a
    // division that it rejects can leave frameOf() dividing by 0.
    TimeMap(std::int64_t sampleRate, std::uint16_t division, std::vector<TempoChange> tempos)
        : rate_(sampleRate) {
        // A set high bit selects SMPTE time, with the frame rate stored as a negative byte. 0xE728
        // splits into 0xE7 = -25, so 25 frames per second, and 0x28 = 40 ticks per frame: 1000
        // ticks per second.
        if (division & 0x8000) {
            const int fps = -static_cast<std::int8_t>(division >> 8);
            const int ticksPerFrame = division & 0xFF;
            smpteKnownRate_ = fps == 24 || fps == 25 || fps == 29 || fps == 30;
            // 29 stands for 29.97 drop-frame video: 30000/1001 frames per second.
            smpteTicksPerSecondNum_ = (fps == 29 ? 30000 : fps) * std::int64_t{ticksPerFrame};
            smpteTicksPerSecondDen_ = fps == 29 ? 1001 : 1;
            // Tempo changes have no effect in SMPTE time, so no segments are built.
            // ticksPerQuarter_ stays 0, which is how frameOf() tells the two modes apart.
            return;
        }
        ticksPerQuarter_ = division;
        std::stable_sort(tempos.begin(), tempos.end(),
                         [](const TempoChange& a, const TempoChange& b) {
                             if (a.tick != b.tick)
                                 return a.tick < b.tick;
                             if (a.track != b.track)
                                 return a.track < b.track;
                             return a.order < b.order;
                         });
        // A segment at tick 0 means that a lookup always finds one at or before its tick. A tempo
        // change at tick 0 overwrites this default.
        segments_.push_back({0, 0, kDefaultTempo});
        for (const TempoChange& change : tempos) {
            Segment& last = segments_.back();
            if (change.tick == last.tick) {
                last.tempo = change.microsecondsPerQuarter; // the later one at a tick wins
                continue;
            }
            std::int64_t scaled = 0;
            // The start of the new segment is measured with the segments before it, so the list
            // must grow in tick order. Once a change lies beyond the limit, frameOf() fails for
            // all ticks, including earlier ones.
            if (!scaledMicroseconds(change.tick, scaled)) {
                tooLong_ = true;
                return;
            }
            segments_.push_back({change.tick, scaled, change.microsecondsPerQuarter});
        }
    }

    bool validDivision() const {
        return ticksPerQuarter_ > 0 || (smpteTicksPerSecondNum_ > 0 && isKnownSmpteRate());
    }

    // False when the tick lies beyond the longest song accepted.
    bool frameOf(std::int64_t tick, std::int64_t& frame) const {
        if (tooLong_)
            return false;
        if (ticksPerQuarter_ == 0) {
            // frame = tick * rate * den / num, rounded to nearest.
            const std::int64_t limitTicks =
                kMaxSongMicroseconds / 1000000 * smpteTicksPerSecondNum_ / smpteTicksPerSecondDen_;
            // Tested before the multiplication below, so that an extreme tick cannot overflow it.
            if (tick > limitTicks)
                return false;
            const std::int64_t num = tick * rate_ * smpteTicksPerSecondDen_;
            // Adding half the divisor rounds to nearest, halves upwards. At 1000 ticks per second
            // and a rate of 48000, tick 500 gives (48000000 + 1000) / 2000 = 24000.
            frame = (2 * num + smpteTicksPerSecondNum_) / (2 * smpteTicksPerSecondNum_);
            return true;
        }
        std::int64_t scaled = 0;
        if (!scaledMicroseconds(tick, scaled))
            return false;
        // scaled / ppq microseconds; frame = scaled * rate / (ppq * 1e6), split so that no
        // product leaves 64 bits.
        const std::int64_t ppq = ticksPerQuarter_;
        // Example with 480 ticks per quarter, the default tempo and a rate of 48000: tick 481
        // scales to 240500000, which is 501041 microseconds and remainder 320. The product gives
        // whole = 24049, and the fraction is 968000 * 480 + 320 * 48000 = 480000000, exactly one
        // divisor. The frame is therefore 24050; dropping the remainder would lose exactness.
        const std::int64_t micros = scaled / ppq;
        const std::int64_t remainder = scaled % ppq;
        const std::int64_t product = micros * rate_;
        const std::int64_t whole = product / 1000000;
        const std::int64_t fractionNum = (product % 1000000) * ppq + remainder * rate_;
        const std::int64_t divisor = ppq * 1000000;
        frame = whole + (2 * fractionNum + divisor) / (2 * divisor);
        return true;
    }

private:
    struct Segment {
        std::int64_t tick;
        std::int64_t scaled; // microseconds * ticksPerQuarter at `tick`
        std::uint32_t tempo;
    };

    bool isKnownSmpteRate() const { return smpteKnownRate_; }

    bool scaledMicroseconds(std::int64_t tick, std::int64_t& scaled) const {
        const std::int64_t limit = kMaxSongMicroseconds * ticksPerQuarter_;
        // Finds the first segment that starts after the tick; the one before it governs. A tick
        // exactly on a tempo change therefore belongs to the new segment.
        auto segment =
            std::upper_bound(segments_.begin(), segments_.end(), tick,
                             [](std::int64_t t, const Segment& s) { return t < s.tick; });
        const Segment& s = *(segment - 1);
        const std::int64_t ticks = tick - s.tick;
        // Dividing the remaining room by the tempo checks the limit without forming a product that
        // might overflow.
        if (ticks > (limit - s.scaled) / s.tempo)
            return false;
        // With 480 ticks per quarter, 960 ticks at tempo 500000 reach 480000000. Another 480 ticks
        // at 250000 add 120000000, and the sum divided by 480 is 1250000 microseconds.
        scaled = s.scaled + ticks * s.tempo;
        return true;
    }

    std::int64_t rate_;
    std::int64_t ticksPerQuarter_ = 0;
    std::int64_t smpteTicksPerSecondNum_ = 0;
    std::int64_t smpteTicksPerSecondDen_ = 1;
    std::vector<Segment> segments_;
    bool smpteKnownRate_ = false;
    bool tooLong_ = false;
};

// Clears the earlier events, summaries and warnings first, then fills song as it goes, so after a
// failure song may hold partial results. track.name is left to the caller.
bool parseSmf(const std::uint8_t* data, std::size_t size, std::int64_t sampleRate,
              const MidiSelection& keep, MidiSong& song, std::string& error) {
    Track& track = song.track;
    track.events.clear();
    track.endFrame = 0;
    song.tracks.clear();
    song.warnings.clear();
    if (size < 4 || data[0] != 'M' || data[1] != 'T' || data[2] != 'h' || data[3] != 'd') {
        error = "not a Standard MIDI File (no \"MThd\" header)";
        return false;
    }
    // Eight bytes of chunk header plus the six bytes of fields read below.
    if (size < 14) {
        error = "truncated: the file ends inside its header";
        return false;
    }
    const std::uint32_t headerLength = readBig(data + 4, 4);
    if (headerLength < 6) {
        error = "header chunk of " + std::to_string(headerLength) + " bytes, at least 6 expected";
        return false;
    }
    if (headerLength > size - 8) {
        error = "truncated: the header chunk runs past the end of the file";
        return false;
    }
    const std::uint32_t format = readBig(data + 8, 2);
    const std::uint32_t trackCount = readBig(data + 10, 2);
    const std::uint16_t division = static_cast<std::uint16_t>(readBig(data + 12, 2));
    if (format > 2) {
        error = "unknown MIDI file format " + std::to_string(format);
        return false;
    }
    if (format == 2) {
        error = "format 2 (independent patterns) is not supported; formats 0 and 1 are";
        return false;
    }
    if (trackCount == 0) {
        error = "the header announces no tracks";
        return false;
    }

    std::vector<RawEvent> events;
    std::vector<TempoChange> tempos;
    std::int64_t lastTick = 0;
    // Steps over the announced header length, so extra header bytes beyond the six known ones are
    // ignored.
    std::size_t pos = 8 + headerLength;
    std::int32_t tracksRead = 0;
    // A file cut short: what lies before the cut is read, and the rest is reported missing.
    bool fileEnded = false;
    while (!fileEnded && tracksRead < static_cast<std::int32_t>(trackCount)) {
        if (size - pos < 8)
            break; // the file ends before the next chunk, or inside its header
        const bool isTrack = data[pos] == 'M' && data[pos + 1] == 'T' && data[pos + 2] == 'r' &&
                             data[pos + 3] == 'k';
        const std::uint32_t length = readBig(data + pos + 4, 4);
        const std::size_t body = pos + 8;
        std::size_t end = body + length;
        if (length > size - body) {
            // From here on end is at most size, so pos never passes the end of the data and size -
            // pos cannot wrap.
            end = size;
            fileEnded = true;
        }
        if (isTrack) {
            const std::string name = "track " + std::to_string(tracksRead + 1);
            TrackParser parser(data, body, end, tracksRead, fileEnded);
            song.tracks.emplace_back();
            // A parse that fails only because of the cut is accepted with the events before it.
            // The loop then ends by itself, as fileEnded is set.
            if (!parser.parse(events, tempos, lastTick, song.tracks.back(), error) &&
                !parser.cutShort())
                return false;
            if (fileEnded)
                song.warnings.push_back(name + " " + at(pos) + " claims " + std::to_string(length) +
                                        " bytes, but the file ends after " +
                                        std::to_string(size - body) +
                                        "; read up to the end of the file");
            else if (!parser.sawEndMark())
                song.warnings.push_back(name + " has no end-of-track event; read up to the end "
                                               "of its chunk");
            ++tracksRead;
        } // chunks of other types are skipped
        // Moves on by the chunk length, not by where the parser stopped, so bytes after an end
        // mark are skipped.
        pos = end;
    }
    if (tracksRead == 0) {
        error = "truncated: the file ends before its first track";
        return false;
    }
    if (tracksRead < static_cast<std::int32_t>(trackCount))
        song.warnings.push_back("the header announces " + std::to_string(trackCount) +
                                " tracks, the file holds " + std::to_string(tracksRead) +
                                "; read those");

    TimeMap time(sampleRate, division, std::move(tempos));
    if (!time.validDivision()) {
        char text[64];
        std::snprintf(text, sizeof text, "invalid time division 0x%04X", division);
        error = text;
        return false;
    }
    // At one tick, lower track numbers come first and each track keeps its file order, so a
    // program change written before a note still precedes it.
    std::stable_sort(events.begin(), events.end(), [](const RawEvent& a, const RawEvent& b) {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        if (a.track != b.track)
            return a.track < b.track;
        return a.order < b.order;
    });
    // lastTick is at or after every stored message, and it is converted before filtering.
    // Selecting a few tracks or channels thus leaves the song length unchanged.
    if (!time.frameOf(lastTick, track.endFrame)) {
        error = "the song is longer than 24 hours";
        return false;
    }
    // An empty selection keeps everything. Otherwise channels 1 and 10 give the mask 0x201;
    // numbers outside 1 to 16 are ignored, so a list of only such numbers keeps nothing.
    std::uint32_t keptChannels = keep.channels.empty() ? 0xFFFFu : 0u;
    for (int channel : keep.channels)
        if (channel >= 1 && channel <= 16)
            keptChannels |= 1u << (channel - 1);
    // Same rule as for channels, counting tracks from 1 in file order. A message must pass both
    // selections.
    std::vector<bool> keptTracks(std::size_t(tracksRead), keep.tracks.empty());
    for (int number : keep.tracks)
        if (number >= 1 && number <= tracksRead)
            keptTracks[std::size_t(number - 1)] = true;
    track.events.reserve(events.size());
    for (const RawEvent& raw : events) {
        if (!keptTracks[std::size_t(raw.track)] || !(keptChannels & (1u << (raw.bytes[0] & 0x0F))))
            continue;
        TimedEvent event;
        event.kind = TimedEvent::Kind::midi;
        if (!time.frameOf(raw.tick, event.frame)) {
            error = "the song is longer than 24 hours";
            return false;
        }
        std::copy(std::begin(raw.bytes), std::end(raw.bytes), event.bytes);
        track.events.push_back(std::move(event));
    }
    return true;
}

} // namespace

bool parseMidi(const std::uint8_t* data, std::size_t size, std::int64_t sampleRate,
               const MidiSelection& keep, MidiSong& song, std::string& error) {
    // Data too short to hold a tag also goes to parseSmf, which reports the missing header.
    if (size < 4 || !hasTag(data, "RIFF"))
        return parseSmf(data, size, sampleRate, keep, song, error);
    std::size_t offset = 0, length = 0;
    if (!findRiffMidiData(data, size, offset, length, error))
        return false;
    if (!parseSmf(data + offset, length, sampleRate, keep, song, error)) {
        // Offsets in the inner text count from the start of this chunk, so the prefix supplies the
        // base: "from byte 20" with "at byte 30" means byte 50 of the file.
        error = "in its \"data\" chunk (from byte " + std::to_string(offset) + "): " + error;
        return false;
    }
    for (std::string& warning : song.warnings)
        warning = "in its \"data\" chunk: " + warning;
    return true;
}

// Keeps everything but discards summaries and warnings. On failure track is untouched; on success
// it is replaced as a whole, its name included.
bool parseMidi(const std::uint8_t* data, std::size_t size, std::int64_t sampleRate, Track& track,
               std::string& error) {
    MidiSong song;
    if (!parseMidi(data, size, sampleRate, MidiSelection{}, song, error))
        return false;
    track = std::move(song.track);
    return true;
}

bool readMidiFile(const std::string& path, std::int64_t sampleRate, const MidiSelection& keep,
                  MidiSong& song, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, "MIDI file", kMaxFileBytes,
                       "larger than 256 MB; not a MIDI file this tool reads", bytes, error))
        return false;
    // A separate string, so that the path is put in front of the parser's message just once.
    std::string what;
    if (!parseMidi(bytes.data(), bytes.size(), sampleRate, keep, song, what)) {
        error = path + ": " + what;
        return false;
    }
    for (std::string& warning : song.warnings)
        warning = path + ": " + warning;
    song.track.name = path;
    return true;
}

// Channels count from 1; a number outside 1 to 16 matches nothing. endFrame is kept, so the song
// does not get shorter.
void dropChannel(Track& track, int channel) {
    const auto onChannel = [channel](const TimedEvent& event) {
        return event.kind == TimedEvent::Kind::midi && (event.bytes[0] & 0x0F) == channel - 1;
    };
    track.events.erase(std::remove_if(track.events.begin(), track.events.end(), onChannel),
                       track.events.end());
}

// Rewrites events in place, keeping their frame, order and bytes. Converted events are no longer
// of kind midi, so a later dropChannel() passes over them; call that first if a channel's program
// changes should go as well.
void programChangesToSwitches(Track& track) {
    for (TimedEvent& event : track.events) {
        if (event.kind == TimedEvent::Kind::midi && (event.bytes[0] & 0xF0) == 0xC0) {
            event.kind = TimedEvent::Kind::program;
            event.program = event.bytes[1];
        }
    }
}

} // namespace render
