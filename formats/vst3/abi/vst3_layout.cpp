// The sizes and field offsets of every record declared in vst3_abi.h, and the bytes of the
// interface IDs, as hosts built against the format's own headers lay them out: in 64-bit builds
// (Linux and Windows) and in 32-bit Windows builds. Every build of the plug-in compiles these
// checks.
#include "formats/vst3/abi/vst3_abi.h"

#include <cstring>

#if !defined(_WIN32) && UINTPTR_MAX <= 0xFFFFFFFFu
// 32-bit Linux aligns doubles inside records to 4 bytes; its layouts are not pinned here.
#error "VST 3 layouts are pinned for 64-bit targets and 32-bit Windows"
#endif

namespace vst3 {

// Compares all 16 bytes with memcmp, since an ID may hold zero bytes at which a string comparison
// would stop. A null id matches nothing; any other id must point to at least 16 readable bytes.
bool sameUid(const char* id, const Uid& uid) {
    return id && std::memcmp(id, uid.bytes, sizeof uid.bytes) == 0;
}

namespace {

// The value for 64-bit builds, or for 32-bit Windows.
constexpr std::size_t layout(std::size_t wide, std::size_t narrow) {
    // The pointer size picks the column: layout(80, 48) is 80 with 8-byte pointers and 48 with
    // 4-byte ones. The #error above leaves 32-bit Windows as the one narrow target. A pair of
    // equal numbers says that the value does not depend on the pointer size.
    return sizeof(void*) == 8 ? wide : narrow;
}

// A loop, because memcmp cannot run in a constant expression. Each byte is made unsigned first:
// where char is signed, 0xFF would read as -1 and never equal 255.
constexpr bool uidIs(const Uid& uid, const unsigned char (&bytes)[16]) {
    for (int i = 0; i < 16; ++i)
        if (static_cast<unsigned char>(uid.bytes[i]) != bytes[i])
            return false;
    return true;
}

// 128 units of 2 bytes give the 256 that the name and title fields below are counted with.
static_assert(sizeof(TChar) == 2 && sizeof(String128) == 256, "UTF-16 text");
static_assert(sizeof(TBool) == 1 && sizeof(ParamValue) == 8, "scalars");

static_assert(sizeof(Uid) == 16, "Uid");
#if defined(_WIN32)
// COM stores the first 32-bit number and the next two 16-bit numbers little-endian: 0xE831FF31
// becomes 31 FF 31 E8, 0xF2D5 becomes D5 F2 and 0x4301 becomes 01 43. The last eight bytes keep
// their order.
static_assert(uidIs(kIComponentIid, {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E,
                                     0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}),
              "COM's GUID order");
// The first eight bytes are zero, so byte order cannot change this ID; the check pins its value.
static_assert(uidIs(kFUnknownIid, {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}),
              "FUnknown is IUnknown");
#else
// The same ID as in the Windows branch with each number's high byte first, so only the first eight
// bytes differ.
static_assert(uidIs(kIComponentIid, {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E,
                                     0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}),
              "big-endian numbers");
#endif

// Text of 64, 256 and 128 bytes, then 4 bytes of flags: 64 + 256 + 128 + 4 = 452.
static_assert(sizeof(PFactoryInfo) == layout(452, 452), "PFactoryInfo");
static_assert(offsetof(PFactoryInfo, url) == layout(64, 64), "PFactoryInfo");
static_assert(offsetof(PFactoryInfo, email) == layout(320, 320), "PFactoryInfo");
static_assert(offsetof(PFactoryInfo, flags) == layout(448, 448), "PFactoryInfo");

// 16 bytes of ID, 4 of cardinality, 32 of category and 64 of name make 116.
static_assert(sizeof(PClassInfo) == layout(116, 116), "PClassInfo");
static_assert(offsetof(PClassInfo, cardinality) == layout(16, 16), "PClassInfo");
static_assert(offsetof(PClassInfo, category) == layout(20, 20), "PClassInfo");
static_assert(offsetof(PClassInfo, name) == layout(52, 52), "PClassInfo");

// The first 116 bytes match PClassInfo in size, and the added fields start right after them.
static_assert(sizeof(PClassInfo2) == layout(440, 440), "PClassInfo2");
static_assert(offsetof(PClassInfo2, classFlags) == layout(116, 116), "PClassInfo2");
static_assert(offsetof(PClassInfo2, subCategories) == layout(120, 120), "PClassInfo2");
static_assert(offsetof(PClassInfo2, vendor) == layout(248, 248), "PClassInfo2");
static_assert(offsetof(PClassInfo2, version) == layout(312, 312), "PClassInfo2");
static_assert(offsetof(PClassInfo2, sdkVersion) == layout(376, 376), "PClassInfo2");

// The name takes two bytes a character here, so it fills 128 bytes and moves classFlags from 116
// to 52 + 128 = 180. subCategories still takes 128 bytes, from 184 to 312.
static_assert(sizeof(PClassInfoW) == layout(696, 696), "PClassInfoW");
static_assert(offsetof(PClassInfoW, name) == layout(52, 52), "PClassInfoW");
static_assert(offsetof(PClassInfoW, classFlags) == layout(180, 180), "PClassInfoW");
static_assert(offsetof(PClassInfoW, subCategories) == layout(184, 184), "PClassInfoW");
static_assert(offsetof(PClassInfoW, vendor) == layout(312, 312), "PClassInfoW");
static_assert(offsetof(PClassInfoW, version) == layout(440, 440), "PClassInfoW");
static_assert(offsetof(PClassInfoW, sdkVersion) == layout(568, 568), "PClassInfoW");

// The name's 256 bytes run from 12 to 268, where busType follows without a gap.
static_assert(sizeof(BusInfo) == layout(276, 276), "BusInfo");
static_assert(offsetof(BusInfo, channelCount) == layout(8, 8), "BusInfo");
static_assert(offsetof(BusInfo, name) == layout(12, 12), "BusInfo");
static_assert(offsetof(BusInfo, busType) == layout(268, 268), "BusInfo");
static_assert(offsetof(BusInfo, flags) == layout(272, 272), "BusInfo");
static_assert(sizeof(RoutingInfo) == layout(12, 12), "RoutingInfo");

// Two 16-bit fields share the first four bytes; a wider channel or pitch would shift every later
// field.
static_assert(sizeof(NoteOnEvent) == layout(20, 20), "NoteOnEvent");
static_assert(offsetof(NoteOnEvent, pitch) == layout(2, 2), "NoteOnEvent");
static_assert(offsetof(NoteOnEvent, tuning) == layout(4, 4), "NoteOnEvent");
static_assert(offsetof(NoteOnEvent, velocity) == layout(8, 8), "NoteOnEvent");
static_assert(offsetof(NoteOnEvent, length) == layout(12, 12), "NoteOnEvent");
static_assert(offsetof(NoteOnEvent, noteId) == layout(16, 16), "NoteOnEvent");
// The order differs from NoteOnEvent: offset 4 holds the velocity here and the tuning there, so
// one record cannot be read as the other.
static_assert(sizeof(NoteOffEvent) == layout(16, 16), "NoteOffEvent");
static_assert(offsetof(NoteOffEvent, velocity) == layout(4, 4), "NoteOffEvent");
static_assert(offsetof(NoteOffEvent, noteId) == layout(8, 8), "NoteOffEvent");
static_assert(offsetof(NoteOffEvent, tuning) == layout(12, 12), "NoteOffEvent");
// The pointer comes last, at 8, so the size is 8 + 8 = 16 or 8 + 4 = 12.
static_assert(sizeof(DataEvent) == layout(16, 12), "DataEvent");
static_assert(offsetof(DataEvent, bytes) == layout(8, 8), "DataEvent");

// 24 bytes follow offset 24, too few for a 20-byte note-on and a 16-byte note-off side by side:
// they share storage, and type tells which one is valid.
static_assert(sizeof(Event) == layout(48, 48), "Event");
static_assert(offsetof(Event, sampleOffset) == layout(4, 4), "Event");
static_assert(offsetof(Event, ppqPosition) == layout(8, 8), "Event");
static_assert(offsetof(Event, flags) == layout(16, 16), "Event");
static_assert(offsetof(Event, type) == layout(18, 18), "Event");
static_assert(offsetof(Event, noteOn) == layout(24, 24), "Event");

// maxSamplesPerBlock ends at 12, and four bytes of padding bring the double to 16, a multiple of
// 8. With doubles aligned to 4 bytes it would sit at 12.
static_assert(sizeof(ProcessSetup) == layout(24, 24), "ProcessSetup");
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == layout(8, 8), "ProcessSetup");
static_assert(offsetof(ProcessSetup, sampleRate) == layout(16, 16), "ProcessSetup");

// With 4-byte pointers the fields end at 20, but the 8-byte alignment of silenceFlags rounds the
// size up to 24, so both builds agree.
static_assert(sizeof(AudioBusBuffers) == layout(24, 24), "AudioBusBuffers");
static_assert(offsetof(AudioBusBuffers, silenceFlags) == layout(8, 8), "AudioBusBuffers");
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == layout(16, 16), "AudioBusBuffers");

// Five 4-byte numbers end at 20, and seven pointers follow. In 64-bit builds these start at 24
// after padding, and 24 + 7 * 8 = 80; in 32-bit builds they start at 20, and 20 + 7 * 4 = 48.
static_assert(sizeof(ProcessData) == layout(80, 48), "ProcessData");
static_assert(offsetof(ProcessData, numSamples) == layout(8, 8), "ProcessData");
static_assert(offsetof(ProcessData, numOutputs) == layout(16, 16), "ProcessData");
static_assert(offsetof(ProcessData, inputs) == layout(24, 20), "ProcessData");
static_assert(offsetof(ProcessData, outputs) == layout(32, 24), "ProcessData");
static_assert(offsetof(ProcessData, inputParameterChanges) == layout(40, 28), "ProcessData");
static_assert(offsetof(ProcessData, outputParameterChanges) == layout(48, 32), "ProcessData");
static_assert(offsetof(ProcessData, inputEvents) == layout(56, 36), "ProcessData");
static_assert(offsetof(ProcessData, outputEvents) == layout(64, 40), "ProcessData");
static_assert(offsetof(ProcessData, processContext) == layout(72, 44), "ProcessData");

// Three texts of 256 bytes start at 4, 260 and 516. stepCount then ends at 776, a multiple of 8,
// so the double needs no padding.
static_assert(sizeof(ParameterInfo) == layout(792, 792), "ParameterInfo");
static_assert(offsetof(ParameterInfo, title) == layout(4, 4), "ParameterInfo");
static_assert(offsetof(ParameterInfo, shortTitle) == layout(260, 260), "ParameterInfo");
static_assert(offsetof(ParameterInfo, units) == layout(516, 516), "ParameterInfo");
static_assert(offsetof(ParameterInfo, stepCount) == layout(772, 772), "ParameterInfo");
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == layout(776, 776), "ParameterInfo");
static_assert(offsetof(ParameterInfo, unitId) == layout(784, 784), "ParameterInfo");
static_assert(offsetof(ParameterInfo, flags) == layout(788, 788), "ParameterInfo");

// UnitInfo has two 4-byte IDs before its name and ProgramListInfo has one, so their names start at
// 8 and at 4.
static_assert(sizeof(UnitInfo) == layout(268, 268), "UnitInfo");
static_assert(offsetof(UnitInfo, name) == layout(8, 8), "UnitInfo");
static_assert(offsetof(UnitInfo, programListId) == layout(264, 264), "UnitInfo");
static_assert(sizeof(ProgramListInfo) == layout(264, 264), "ProgramListInfo");
static_assert(offsetof(ProgramListInfo, programCount) == layout(260, 260), "ProgramListInfo");

static_assert(sizeof(ViewRect) == layout(16, 16), "ViewRect");
static_assert(offsetof(ViewRect, bottom) == layout(12, 12), "ViewRect");

// An interface is one pointer to its table.
static_assert(sizeof(IComponent) == sizeof(void*) && sizeof(IPlugView) == sizeof(void*),
              "interfaces");

} // namespace
} // namespace vst3
