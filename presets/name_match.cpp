/*
 * Turns what a person typed into an index into a list of names. findByName tries the text as a
 * number, then as an exact name ignoring case, and only when both fail does it gather close names
 * for the error message. Closeness is an edit distance on lower-cased text, with names that
 * contain the query ranked first. The functions share no state; results travel as indices into the
 * caller's list.
 */
#include "presets/name_match.h"

#include <algorithm>
#include <cctype>

namespace render {
namespace {

std::string lower(const std::string& text) {
    std::string out = text;
    // The cast matters: std::tolower is undefined for negative values other than EOF, which a
    // signed char above 0x7F would give.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn `a` into each
// beginning of `b`: element j is the distance from `a` to the first j characters of `b`.
std::vector<std::size_t> editDistances(const std::string& a, const std::string& b) {
    // Three rows of the distance table are enough: a swap of neighbours looks back two rows, the
    // other edits one.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            row[j] = std::min(
                {previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
            // Two crossed letters cost one edit instead of two substitutions: "ae" against "ea"
            // gives 1. The guards keep the look-back inside both strings.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // Rotates the rows: previous becomes before, the new row becomes previous, and the oldest
        // buffer is reused as row. After the last round the result is therefore in previous.
        std::swap(before, previous);
        std::swap(previous, row);
    }
    return previous;
}

std::string suggestionText(const std::vector<std::string>& names, const std::vector<int>& close,
                           const char* what) {
    if (close.empty())
        return "";
    std::string text = "; did you mean";
    for (std::size_t i = 0; i < close.size(); ++i) {
        // Three names read as "A", "B" or "C", each followed by its index, which tells repeated
        // names apart.
        text += i == 0 ? " " : (i + 1 == close.size() ? " or " : ", ");
        text += "\"" + names[std::size_t(close[i])] + "\" (" + what + " " +
                std::to_string(close[i]) + ")";
    }
    return text + "?";
}

} // namespace

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return lower(a) == lower(b);
}

std::vector<int> exactMatches(const std::vector<std::string>& names, const std::string& query) {
    std::vector<int> found;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty() && equalsIgnoringCase(names[i], query))
            found.push_back(int(i));
    return found;
}

std::vector<int> closeMatches(const std::vector<std::string>& names, const std::string& query,
                              std::size_t limit) {
    const std::string wanted = lower(query);
    struct Candidate {
        std::size_t score;
        int index;
    };
    std::vector<Candidate> candidates;
    // At least two edits, and one more for every three characters: 7 characters allow 2, 12 allow
    // 4.
    const std::size_t allowed = std::max<std::size_t>(2, wanted.size() / 3);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty())
            continue;
        const std::string name = lower(names[i]);
        if (!wanted.empty() && name.find(wanted) != std::string::npos) {
            candidates.push_back({0, int(i)});
            continue;
        }
        // A misspelt beginning counts too ("sawlaed" for "SawLead 1"), at one step more.
        const std::vector<std::size_t> distances = editDistances(wanted, name);
        // For "sawlaed" against "sawlead 1" the whole name is 3 away, but its first seven
        // characters only 1; the extra step makes that 2, just within the allowed 2.
        const std::size_t distance =
            std::min(distances.back(), *std::min_element(distances.begin(), distances.end()) + 1);
        if (distance <= allowed)
            candidates.push_back({distance, int(i)});
    }
    // Stable, so names with equal scores stay in list order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
    std::vector<int> found;
    for (std::size_t i = 0; i < candidates.size() && i < limit; ++i)
        found.push_back(candidates[i].index);
    return found;
}

bool parseIndex(const std::string& text, long& value) {
    // Nine digits at most keep the value below 2^31, so it fits even a 32-bit long.
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool findByName(const std::vector<std::string>& names, const std::string& query, const char* what,
                const char* listOption, int& found, std::string& error) {
    long number = 0;
    // Digits mean an index and never fall back to a name: "7" in a list of five fails even if an
    // entry is called "7". Ten digits or more are looked up as a name.
    if (parseIndex(query, number)) {
        if (number < long(names.size())) {
            found = int(number);
            return true;
        }
        error = "has no " + std::string(what) + " " + query + " (it has " +
                std::to_string(names.size()) + ", numbered 0 to " +
                std::to_string(long(names.size()) - 1) + ")";
        return false;
    }
    const std::vector<int> exact = exactMatches(names, query);
    if (!exact.empty()) {
        found = exact.front(); // names may repeat; the first one counts
        return true;
    }
    error = "has no " + std::string(what) + " named \"" + query + "\"" +
            suggestionText(names, closeMatches(names, query), what) + " (" + listOption +
            " shows all)";
    return false;
}

} // namespace render
