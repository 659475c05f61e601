/*
 * Turns the text of a Scala scale (.scl) and an optional keyboard map (.kbm) into a table with one
 * pitch per MIDI key. Lines hands out numbered lines, the next... helpers skip comments and check
 * words, and readScale and readKeyboardMap build the parsed forms. buildTuningTable then sends
 * each key through the map to a scale degree, the degree to cents, and shifts the result so that
 * the reference note sounds at its frequency. Each public function fills a local object and
 * assigns it on success, so a failure leaves the caller's output as it was and puts a message in
 * error.
 */
#include "tuning/scala.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace talvo {

namespace {

constexpr int kLowestNote = 0;
constexpr int kHighestNote = 127;

// The lines of a text, numbered from 1, without their line ends (LF or CR LF); a UTF-8 byte
// order mark before the first is left out.
class Lines {
public:
    // Keeps a view, not a copy: the text must outlive this object and the lines it hands out.
    explicit Lines(std::string_view text) : text_(text) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            text_.remove_prefix(3);
    }

    // The next line; false at the end of the text.
    bool next(std::string_view& line) {
        if (position_ >= text_.size())
            return false;
        const std::size_t end = text_.find('\n', position_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        line = text_.substr(position_, stop - position_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // For a last line without a line end this lands one past the size, which is why the test
        // above uses >=. In "a\nb" the position goes 0, 2, 4. A text that ends in a line end
        // yields no extra empty line.
        position_ = stop + 1;
        ++number_;
        return true;
    }
    int number() const { return number_; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
    int number_ = 0;
};

// The line feed is missing here because Lines has already cut there.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The line's first word: what a .scl or .kbm line holds (anything after it is a label).
std::string_view firstWord(std::string_view line) {
    line = trimmed(line);
    std::size_t end = 0;
    while (end < line.size() && !blank(line[end]))
        ++end;
    return line.substr(0, end);
}

// Blanks may stand before the exclamation mark. A blank line is not a comment; whether it is
// skipped is up to nextContent.
bool isComment(std::string_view line) {
    const std::string_view text = trimmed(line);
    return !text.empty() && text.front() == '!';
}

// A word as a message shows it: quoted, and cut short.
std::string quoted(std::string_view word) {
    constexpr std::size_t kShown = 24;
    std::string text(word.substr(0, kShown));
    // Each byte outside printable ASCII becomes a question mark, so a UTF-8 letter of two bytes
    // shows as two, and the cut cannot leave half a letter. The cast keeps bytes from 0x80 up from
    // comparing as negative where char is signed.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '?';
    return "\"" + text + (word.size() > kShown ? "...\"" : "\"");
}

std::string at(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// A text with a zero byte in it is no text file.
bool checkText(std::string_view text, std::string& error) {
    const std::size_t zero = text.find('\0');
    if (zero == std::string_view::npos)
        return true;
    // The line is 1 plus the line feeds before the zero byte.
    int line = 1;
    for (std::size_t i = 0; i < zero; ++i)
        line += text[i] == '\n' ? 1 : 0;
    error = at(line, "a zero byte: this is not a text file");
    return false;
}

bool wholeNumber(std::string_view word, long long low, long long high, long long& value) {
    // std::from_chars takes no leading plus sign, so it is removed first.
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    // The whole word must be used up, so "12abc" fails, and a number too big for long long fails
    // through ec. On a range failure value has already been written, so callers must go by the
    // result.
    return !word.empty() && result.ec == std::errc() && result.ptr == end && value >= low &&
           value <= high;
}

bool finiteNumber(std::string_view word, double& value) {
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    if (word.empty() || !(std::isdigit(static_cast<unsigned char>(word.front())) ||
                          word.front() == '-' || word.front() == '.'))
        return false; // no "inf" or "nan"
    const char* end = word.data() + word.size();
    // The fixed format reads no exponent: "1e3" stops at the e and fails the end test. The
    // isfinite test catches "-inf", which gets past the first-character check.
    const auto result = std::from_chars(word.data(), end, value, std::chars_format::fixed);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

bool allDigits(std::string_view word) {
    if (word.empty())
        return false;
    for (char c : word)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A pitch line's word in cents: cents when it has a point, else a ratio "a/b" or "a".
bool pitchCents(std::string_view word, double& cents, std::string& what) {
    if (word.empty()) {
        what = "a pitch is missing (the line is blank)";
        return false;
    }
    // The point alone decides the kind: "2." is 2 cents, but "2" is the ratio 2/1, an octave of
    // 1200 cents.
    if (word.find('.') != std::string_view::npos) {
        if (!finiteNumber(word, cents)) {
            what = quoted(word) + " is not a number of cents";
            return false;
        }
        return true;
    }
    const std::size_t slash = word.find('/');
    const std::string_view numerator = word.substr(0, slash);
    const std::string_view denominator =
        slash == std::string_view::npos ? std::string_view("1") : word.substr(slash + 1);
    // Needed because from_chars for a double would also accept a minus sign or an exponent. A
    // second slash fails here too, as it ends up in the denominator.
    if (!allDigits(numerator) || !allDigits(denominator)) {
        what = quoted(word) + " is neither cents (with a point) nor a ratio of whole numbers";
        return false;
    }
    double a = 0.0, b = 0.0;
    const bool fits =
        std::from_chars(numerator.data(), numerator.data() + numerator.size(), a).ec ==
            std::errc() &&
        std::from_chars(denominator.data(), denominator.data() + denominator.size(), b).ec ==
            std::errc() &&
        std::isfinite(a) && std::isfinite(b);
    if (!fits) {
        what = "the ratio " + quoted(word) + " is too large";
        return false;
    }
    // The logarithm of zero is minus infinity, so zeros must be turned away before the formula.
    if (a == 0.0 || b == 0.0) {
        what = "the ratio " + quoted(word) + " has a zero";
        return false;
    }
    // For "3/2" this is 1200 * (1.58496 - 1), about 701.955 cents. A ratio below 1 gives negative
    // cents: "1/2" is -1200.
    cents = 1200.0 * (std::log2(a) - std::log2(b));
    return true;
}

// The next line that is no comment; with skipBlank, blank lines count as comments.
bool nextContent(Lines& lines, std::string_view& line, bool skipBlank) {
    while (lines.next(line))
        if (!isComment(line) && !(skipBlank && trimmed(line).empty()))
            return true;
    return false;
}

// The first word of the next line that is no comment, named in the message when the file ends.
bool nextWord(Lines& lines, const char* name, bool skipBlank, std::string_view& word,
              std::string& error) {
    std::string_view line;
    if (!nextContent(lines, line, skipBlank)) {
        error = at(lines.number() + 1, std::string("the file ends before ") + name);
        return false;
    }
    word = firstWord(line);
    return true;
}

// The next line's whole number, from `low` to `high` (no bound above for the int's largest).
bool nextWhole(Lines& lines, const char* name, bool skipBlank, long long low, long long high,
               long long& value, std::string& error) {
    std::string_view word;
    if (!nextWord(lines, name, skipBlank, word, error))
        return false;
    if (wholeNumber(word, low, high, value))
        return true;
    // For a first note of 200 the message ends in "from 0 to 127"; for a limit at the int's
    // largest it says "from 0 up".
    const std::string range =
        high == std::numeric_limits<int>::max() ? " up" : " to " + std::to_string(high);
    error = at(lines.number(), std::string(name) + " " + quoted(word) +
                                   " is not a whole number from " + std::to_string(low) + range);
    return false;
}

// Rounds down where C++ division rounds toward zero, so keys below the middle note land in the
// period beneath. For -1 and 12 the quotient is 0 with remainder -1, giving -1; for -12 it is
// exactly -1. b must not be 0.
long long floorDivide(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Degree 0 is not stored: it is 0 cents, cents[k - 1] is degree k, and the last entry is the
// period. With twelve steps of 100 cents, degree 14 is one period plus step 2, or 1400, and degree
// -1 is -1200 plus step 11, or -100. The scale must not be empty.
double degreeCents(const Scale& scale, long long degree) {
    const auto count = static_cast<long long>(scale.cents.size());
    const long long periods = floorDivide(degree, count);
    const long long step = degree - periods * count;
    return static_cast<double>(periods) * scale.cents.back() +
           (step == 0 ? 0.0 : scale.cents[static_cast<std::size_t>(step - 1)]);
}

// The cents of a key above degree 0 as the map's pattern gives it, whatever first and last say.
bool patternCents(const Scale& scale, const KeyboardMap& map, int key, double& cents) {
    const long long offset = key - map.middle;
    // Size 0 means no pattern: each key is one degree further from the middle note.
    if (map.size == 0) {
        cents = degreeCents(scale, offset);
        return true;
    }
    const long long patterns = floorDivide(offset, map.size);
    // With size 12 and middle note 60, key 59 has offset -1, so pattern -1 and position 11. The
    // floor keeps the position within 0 to size - 1.
    const auto position = static_cast<std::size_t>(offset - patterns * map.size);
    // A mapping may be shorter than the map's size; the positions left over are unmapped, just
    // like those marked x, stored as -1.
    if (position >= map.mapping.size() || map.mapping[position] < 0)
        return false;
    // The distance from one repeat of the pattern to the next; an octave degree of 0 takes the
    // scale's own period.
    const double span =
        map.octaveDegree == 0 ? scale.cents.back() : degreeCents(scale, map.octaveDegree);
    cents = static_cast<double>(patterns) * span + degreeCents(scale, map.mapping[position]);
    return true;
}

} // namespace

bool readScale(std::string_view text, Scale& scale, std::string& error) {
    if (!checkText(text, error))
        return false;
    Lines lines(text);
    std::string_view line;
    Scale read;
    // Blank lines count as content in a scale, because the description may be empty. Skipping them
    // would take the note count for the description.
    if (!nextContent(lines, line, false)) {
        error = at(lines.number() + 1, "the file ends before the description line");
        return false;
    }
    read.description = std::string(trimmed(line));
    long long count = 0;
    if (!nextWhole(lines, "the note count", false, 0, std::numeric_limits<int>::max(), count,
                   error))
        return false;
    if (count == 0) {
        error = at(lines.number(), "the scale has no notes");
        return false;
    }
    // The list grows with the lines found, so a huge count in a short text ends in an error, not a
    // huge allocation. Lines after the last counted note are not read.
    while (static_cast<long long>(read.cents.size()) < count) {
        if (!nextContent(lines, line, false)) {
            error =
                at(lines.number() + 1, "the file ends after " + std::to_string(read.cents.size()) +
                                           " of the " + std::to_string(count) + " notes");
            return false;
        }
        double cents = 0.0;
        std::string what;
        if (!pitchCents(firstWord(line), cents, what)) {
            error = at(lines.number(), what);
            return false;
        }
        read.cents.push_back(cents);
    }
    scale = std::move(read);
    return true;
}

bool readKeyboardMap(std::string_view text, KeyboardMap& map, std::string& error) {
    if (!checkText(text, error))
        return false;
    Lines lines(text);
    std::string_view line;
    KeyboardMap read;
    // The header's whole numbers, in the file's order, with their ranges.
    const struct {
        const char* name;
        int KeyboardMap::*field;
        long long low, high;
    } kWholeFields[] = {
        {"the map size", &KeyboardMap::size, 0, 1 << 16},
        {"the first note", &KeyboardMap::first, kLowestNote, kHighestNote},
        {"the last note", &KeyboardMap::last, kLowestNote, kHighestNote},
        {"the middle note", &KeyboardMap::middle, kLowestNote, kHighestNote},
        {"the reference note", &KeyboardMap::reference, kLowestNote, kHighestNote},
    };
    // The ranges checked here make the cast to int lossless and keep the size from being negative,
    // which patternCents relies on.
    for (const auto& field : kWholeFields) {
        long long value = 0;
        if (!nextWhole(lines, field.name, true, field.low, field.high, value, error))
            return false;
        read.*field.field = static_cast<int>(value);
    }
    // The loop has just read the reference note, so this is its line. It must be taken before
    // reading on, as buildTuningTable names it when that note is unmapped.
    read.referenceLine = lines.number();
    if (read.first > read.last) {
        error = at(lines.number(), "the first note " + std::to_string(read.first) +
                                       " lies above the last note " + std::to_string(read.last));
        return false;
    }
    std::string_view hzWord;
    if (!nextWord(lines, "the reference frequency", true, hzWord, error))
        return false;
    if (!finiteNumber(hzWord, read.referenceHz) || !(read.referenceHz > 0.0)) {
        error = at(lines.number(),
                   "the reference frequency " + quoted(hzWord) + " is not a number of Hz above 0");
        return false;
    }
    long long octave = 0;
    if (!nextWhole(lines, "the octave degree", true, 0, std::numeric_limits<int>::max(), octave,
                   error))
        return false;
    read.octaveDegree = static_cast<int>(octave);
    // Fewer entries than the size are accepted, more are an error; with size 0 even one entry is
    // refused.
    while (nextContent(lines, line, true)) {
        const std::string_view word = firstWord(line);
        if (static_cast<long long>(read.mapping.size()) >= read.size) {
            error = at(lines.number(), "the map has " + std::to_string(read.size) +
                                           " keys; this entry lies past its size");
            return false;
        }
        long long degree = 0;
        if (word == "x" || word == "X") {
            degree = -1;
        } else if (!wholeNumber(word, 0, std::numeric_limits<int>::max(), degree)) {
            error = at(lines.number(), "the map entry " + quoted(word) +
                                           " is neither a scale degree from 0 up nor x");
            return false;
        }
        read.mapping.push_back(static_cast<int>(degree));
    }
    map = std::move(read);
    return true;
}

bool buildTuningTable(const Scale& scale, const KeyboardMap& map, TuningTable& table,
                      std::string& error) {
    double referenceCents = 0.0;
    // The empty test must come first, since patternCents reads the scale's last entry. The
    // reference note needs a place in the pattern but may lie outside the first and last notes.
    if (scale.cents.empty() || !patternCents(scale, map, map.reference, referenceCents)) {
        const std::string what =
            "the map leaves its reference note " + std::to_string(map.reference) + " unmapped";
        error = map.referenceLine > 0 ? at(map.referenceLine, what) : what;
        return false;
    }
    const double referencePitch = TuningTable::pitchOfFrequency(map.referenceHz);
    TuningTable built;
    for (int key = 0; key < TuningTable::kNotes; ++key) {
        double cents = 0.0;
        // Keys outside first to last are unmapped even where the pattern has a degree for them.
        built.mapped[key] =
            key >= map.first && key <= map.last && patternCents(scale, map, key, cents);
        // The reference key's own difference is 0, so it gets the reference pitch itself; a key
        // 100 cents higher in the scale gets 100 more. An unmapped key keeps the pitch a new
        // TuningTable starts with, passed through the same limit.
        built.pitch[key] =
            TuningTable::limitedPitch(built.mapped[key] ? referencePitch + (cents - referenceCents)
                                                        : static_cast<double>(built.pitch[key]));
    }
    table = built;
    return true;
}

bool compileTuning(std::string_view scaleText, std::string_view mapText, TuningTable& table,
                   std::string& error) {
    Scale scale;
    KeyboardMap map = standardKeyboardMap();
    std::string what;
    if (!readScale(scaleText, scale, what)) {
        error = "the scale: " + what;
        return false;
    }
    // An empty map text keeps the standard map; otherwise the map read replaces it whole.
    if (!mapText.empty() && !readKeyboardMap(mapText, map, what)) {
        error = "the keyboard map: " + what;
        return false;
    }
    if (!buildTuningTable(scale, map, table, what)) {
        error = "the keyboard map: " + what;
        return false;
    }
    return true;
}

} // namespace talvo
