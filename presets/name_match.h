// Finding programs and parameters by name, as people type them.
#pragma once

#include <string>
#include <vector>

namespace render {

bool equalsIgnoringCase(const std::string& a, const std::string& b);

// Indices of the names equal to `query` (case-insensitive), in order.
std::vector<int> exactMatches(const std::vector<std::string>& names, const std::string& query);

// Up to `limit` indices of names close to `query`: containing it, or within a small edit
// distance of the name or of its beginning, closest first. Empty names never match.
std::vector<int> closeMatches(const std::vector<std::string>& names, const std::string& query,
                              std::size_t limit = 5);

// Resolves `query` as an index into `names` (a whole number) or as a name, ignoring case; names
// may repeat and the first one counts. On failure `error` says why, reading after the owner's
// name ("has no program named ..."), with a "did you mean" list of close names and a pointer to
// `listOption`. `what` names the kind of thing ("program").
bool findByName(const std::vector<std::string>& names, const std::string& query, const char* what,
                const char* listOption, int& found, std::string& error);

// A whole non-negative decimal number ("7", "063"); false for anything else.
bool parseIndex(const std::string& text, long& value);

} // namespace render
