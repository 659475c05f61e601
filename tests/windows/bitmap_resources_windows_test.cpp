// The editor bitmaps as Windows resources: every id of bitmaps.list is a BITMAP resource (the
// bitmap file without its 14-byte file header), or for the 2x set an RCDATA resource (the whole
// PNG file), both in this test program, which links the resource script like the DLL does, and in
// the built talvo.dll; the widget layer decodes it to the same pixels as the file.
#include "platform/gui/cbitmap.h"
#include "resources/bitmaps.h"
#include "tests/support/bitmap_lookup_checks.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of bitmaps.list: the resource id and every byte of the bitmap file, its file header
// included.
struct ListedBitmap {
    int id;
    std::vector<unsigned char> file;
};

// Uses EXPECT rather than ASSERT because GoogleTest's fatal assertions need a function returning
// void. An unreadable bitmap file is therefore reported but still listed, with no bytes.
std::vector<ListedBitmap> listedBitmaps() {
    std::vector<ListedBitmap> bitmaps;
    const std::string folder = TALVO_RESOURCES_DIR;
    std::ifstream list(folder + "/bitmaps.list");
    EXPECT_TRUE(list) << "cannot read " << folder << "/bitmaps.list";
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        ListedBitmap entry;
        std::string path;
        // A line is kept only if it starts with an integer followed by a path, so blank lines are
        // skipped too.
        if (!(fields >> entry.id >> path))
            continue; // comments
        // Binary mode matters on Windows: text mode would turn CR LF pairs into LF and stop at a
        // 0x1A byte.
        std::ifstream file(folder + "/" + path, std::ios::binary);
        EXPECT_TRUE(file) << path;
        entry.file.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        bitmaps.push_back(std::move(entry));
    }
    return bitmaps;
}

constexpr std::size_t kFileHeader = 14;

bool isHighDensity(int id) {
    return id >= gui::CBitmap::kHighDensityIdOffset;
}
// What the resource holds of the file: a BITMAP resource drops the BMP file header.
std::size_t headerDropped(int id) {
    return isHighDensity(id) ? 0 : kFileHeader;
}

TEST(WindowsBitmapResources, EveryListedBitmapIsTheFileWithoutItsHeader) {
    const auto bitmaps = listedBitmaps();
    ASSERT_EQ(bitmaps.size(), 2u * 47u);
    for (const ListedBitmap& entry : bitmaps) {
        SCOPED_TRACE("bitmap " + std::to_string(entry.id));
        const std::size_t dropped = headerDropped(entry.id);
        ASSERT_GT(entry.file.size(), kFileHeader);
        const unsigned char* data = nullptr;
        std::size_t size = 0;
        ASSERT_TRUE(talvo::findBitmapResource(entry.id, &data, &size));
        ASSERT_EQ(size, entry.file.size() - dropped);
        EXPECT_TRUE(std::equal(data, data + size, entry.file.begin() + std::ptrdiff_t(dropped)));
    }
}

TEST(WindowsBitmapResources, WidgetLayerDecodesTheResourceToTheFilesPixels) {
    gui::CBitmap::setResourceLoader(&talvo::findBitmapResource);
    for (const ListedBitmap& entry : listedBitmaps()) {
        SCOPED_TRACE("bitmap " + std::to_string(entry.id));
        auto* fromResource = new gui::CBitmap(entry.id);
        auto* fromFile = new gui::CBitmap(entry.file.data(), entry.file.size());
        ASSERT_TRUE(fromResource->isLoaded());
        ASSERT_TRUE(fromFile->isLoaded());
        // Both dimensions must match before the pixels are compared, since the count comes from
        // the file's bitmap but is also used to read the resource's.
        ASSERT_EQ(fromResource->getWidth(), fromFile->getWidth());
        ASSERT_EQ(fromResource->getHeight(), fromFile->getHeight());
        const std::size_t count =
            std::size_t(fromFile->getWidth()) * std::size_t(fromFile->getHeight());
        EXPECT_TRUE(std::equal(fromFile->getPixels(), fromFile->getPixels() + count,
                               fromResource->getPixels()));
        fromResource->forget();
        fromFile->forget();
    }
    gui::CBitmap::setResourceLoader(nullptr);
}

TEST(WindowsBitmapResources, UnknownIdsAndMissingOutputsAnswerFalseAndTouchNothing) {
    // The last two values, 65714 and -65358, have 178 in their low 16 bits. A lookup that cut the
    // id to a WORD, as MAKEINTRESOURCE does, would take them for 178.
    test_support::expectLookupRefusesUnknownIdsAndMissingOutputs(
        {0, -1, 177, 179, 233, 0xffff, 0x10000 + 178, -65536 + 178});
}

TEST(WindowsBitmapResources, ThePluginFileCarriesEveryBitmap) {
    HMODULE dll = LoadLibraryA(TALVO_PLUGIN_PATH);
    ASSERT_NE(dll, nullptr) << GetLastError();
    for (const ListedBitmap& entry : listedBitmaps()) {
        const int type = isHighDensity(entry.id) ? 10 /* RT_RCDATA */ : 2 /* RT_BITMAP */;
        HRSRC info = FindResourceW(dll, MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(type));
        ASSERT_NE(info, nullptr) << entry.id;
        EXPECT_EQ(SizeofResource(dll, info), entry.file.size() - headerDropped(entry.id))
            << entry.id;
    }
    FreeLibrary(dll);
}

} // namespace
