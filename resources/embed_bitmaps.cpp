// Build-time tool: turns resources/bitmaps.list and the bitmap files it names into a C++ source
// that holds their bytes and defines talvo::findBitmapResource over them.
//
//   talvo-embed-bitmaps LIST SOURCE_DIR OUTPUT
//
// LIST holds one "id relative/path.bmp" per line; blank lines and lines starting with # are
// skipped. Paths are relative to SOURCE_DIR. Exits non-zero with a message on any fault, and
// writes OUTPUT only when everything was read.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    int id;
    std::string path;
    std::vector<unsigned char> bytes;
};

bool readFile(const std::string& path, std::vector<unsigned char>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "talvo-embed-bitmaps: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return fail("usage: talvo-embed-bitmaps LIST SOURCE_DIR OUTPUT");
    }
    const std::string listPath = argv[1];
    const std::string sourceDir = argv[2];
    const std::string outputPath = argv[3];

    std::ifstream list(listPath);
    if (!list) {
        return fail("cannot read " + listPath);
    }
    std::vector<Entry> entries;
    std::string line;
    int lineNumber = 0;
    while (std::getline(list, line)) {
        ++lineNumber;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string idText;
        Entry entry;
        std::string extra;
        fields >> idText >> entry.path >> extra;
        char* end = nullptr;
        errno = 0;
        const long id = std::strtol(idText.c_str(), &end, 10);
        if (idText.empty() || *end != '\0' || errno != 0 || id < 1 || id > 65535 ||
            entry.path.empty() || !extra.empty()) {
            return fail(listPath + ":" + std::to_string(lineNumber) + ": expected \"id path\"");
        }
        entry.id = static_cast<int>(id);
        if (!readFile(sourceDir + "/" + entry.path, &entry.bytes) || entry.bytes.empty()) {
            return fail("cannot read " + sourceDir + "/" + entry.path);
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.id < b.id; });
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].id == entries[i - 1].id) {
            return fail("id " + std::to_string(entries[i].id) + " is listed twice");
        }
    }

    std::ostringstream out;
    out << "// Generated at build time from resources/bitmaps.list; do not edit.\n"
           "#include \"resources/bitmaps.h\"\n\n"
           "#ifndef _WIN32\n\n"
           "#include <algorithm>\n#include <iterator>\n\n"
           "namespace talvo {\n"
           "namespace {\n\n";
    static const char hexDigits[] = "0123456789abcdef";
    for (const Entry& entry : entries) {
        // A string literal compiles far faster than a brace list of millions of numbers. Every
        // byte is a two-digit escape, so no escape can swallow the character after it.
        out << "// " << entry.path << "\n"
            << "const char bitmap" << entry.id << "[] =";
        for (std::size_t i = 0; i < entry.bytes.size(); ++i) {
            if (i % 40 == 0) {
                out << "\n    \"";
            }
            out << "\\x" << hexDigits[entry.bytes[i] >> 4] << hexDigits[entry.bytes[i] & 15];
            if (i % 40 == 39 || i + 1 == entry.bytes.size()) {
                out << '"';
            }
        }
        out << ";\n\n";
    }
    out << "struct EmbeddedBitmap {\n"
           "    int id;\n"
           "    const char* bytes;\n"
           "    std::size_t size; // bytes, without the literal's closing zero\n"
           "};\n\n"
           "// Sorted by id.\n"
           "const EmbeddedBitmap embeddedBitmaps[] = {\n";
    for (const Entry& entry : entries) {
        out << "    {" << entry.id << ", bitmap" << entry.id << ", sizeof bitmap" << entry.id
            << " - 1},\n";
    }
    out << "};\n\n"
           "} // namespace\n\n"
           "bool findBitmapResource(int id, const unsigned char** data, std::size_t* size) {\n"
           "    if (data == nullptr || size == nullptr) {\n"
           "        return false;\n"
           "    }\n"
           "    const EmbeddedBitmap* begin = std::begin(embeddedBitmaps);\n"
           "    const EmbeddedBitmap* end = std::end(embeddedBitmaps);\n"
           "    const EmbeddedBitmap* found = std::lower_bound(\n"
           "        begin, end, id, [](const EmbeddedBitmap& e, int key) { return e.id < key; });\n"
           "    if (found == end || found->id != id) {\n"
           "        return false;\n"
           "    }\n"
           "    *data = reinterpret_cast<const unsigned char*>(found->bytes);\n"
           "    *size = found->size;\n"
           "    return true;\n"
           "}\n\n"
           "} // namespace talvo\n\n"
           "#endif // _WIN32\n";

    const std::string temporary = outputPath + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file.flush()) {
            return fail("cannot write " + temporary);
        }
    }
    if (std::rename(temporary.c_str(), outputPath.c_str()) != 0) {
        return fail("cannot write " + outputPath);
    }
    return 0;
}
