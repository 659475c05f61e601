/*
 * Finds names in a list by exact or near match with a query, and reads short decimal numbers. Both
 * searches ignore case, skip empty names and return positions in the caller's list; the near one
 * ranks by edit distance and stops at a limit.
 */
#include "name_match.h"

#include <algorithm>
#include <cctype>

namespace render {
namespace {

std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Levenshtein distance in a single row: after pass i, row[j] is the cost of turning the first i
// characters of a into the first j of b.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, since the next column needs it as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

bool equalsIgnoringCase(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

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
    // A third of the query's length, but at least two edits: 5 letters allow 2, 12 allow 4.
    const std::size_t allowed = std::max<std::size_t>(2, wanted.size() / 3);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty())
            continue;
        const std::string name = lower(names[i]);
        // A name containing the query scores 0, ahead of any edit; an empty query is kept out
        // because find would match every name.
        if (!wanted.empty() && name.find(wanted) != std::string::npos) {
            candidates.push_back({0, int(i)});
            continue;
        }
        const std::size_t distance = editDistance(name, wanted);
        if (distance <= allowed)
            candidates.push_back({distance, int(i)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
    std::vector<int> found;
    for (std::size_t i = 0; i < candidates.size() && i < limit; ++i)
        found.push_back(candidates[i].index);
    return found;
}

bool parseIndex(const std::string& text, long& value) {
    // At most nine digits, so the largest value, 999999999, fits a 32-bit long.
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

} // namespace render
