/*
 * Moves an instance's tuning between the LV2 host and the plug-in as two texts joined into one
 * payload. A host's patch:Set is parsed on the audio thread and scheduled; the worker reads the
 * file, swaps that one text in the payload playing and offers the result to the plug-in. The
 * worker's answer returns to the audio thread, which records the path and marks the property
 * untold until the notify output has room for it. Saving and restoring go through the same payload
 * exchange, so the worker and both of them take one mutex around it. The paths and untold flags
 * have no lock: they rest on run() and restore not overlapping.
 */
#include "formats/lv2/tuning_control.h"

#include "formats/lv2/bundle.h"
#include "formats/lv2/features.h"
#include "presets/tuning_files.h"
#include "tuning/tuning_payload.h"

#include <cstring>
#include <string_view>

namespace talvo::lv2_adapter {

namespace {

// Indices shared by the texts, paths, untold flags, state keys and file properties, and sent to
// the worker as Request::file. The scale has to stay 0, since it comes first in the payload and in
// the loops.
constexpr std::uint32_t kScale = 0;
constexpr std::uint32_t kKeymap = 1;

// The scale under a keyboard map loaded without one.
constexpr std::string_view kTwelveToneScale = "! twelve-tone equal temperament\n"
                                              "12 tone equal temperament\n"
                                              "12\n"
                                              "100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n"
                                              "700.0\n800.0\n900.0\n1000.0\n1100.0\n2/1\n";

// What the worker is given and gives back: the property, (the answer,) the path and its zero.
struct Request {
    std::uint32_t file;
};
struct Response {
    std::uint32_t file;
    // Nonzero when the plug-in took the tuning. Zero leaves the recorded path as it was.
    std::uint32_t accepted;
};

// Rounds up to the next multiple of the alignment by masking off the low bits, which works for
// powers of two alone. With an alignment of 8, 20 gives 27 & ~7 = 24, and 24 stays 24.
constexpr std::uint32_t padded(std::uint32_t size) {
    return (size + lv2::kAtomAlignment - 1) & ~(lv2::kAtomAlignment - 1);
}

// The texts of a payload, the scale first; the stand-in scale of a map alone counts as none.
void splitPayload(const std::string& payload, std::string texts[2]) {
    // The first zero byte divides the texts. Without one the whole payload is the scale and there
    // is no map; an empty payload gives two empty texts.
    const std::size_t zero = payload.find('\0');
    texts[kScale] = payload.substr(0, zero);
    texts[kKeymap] = zero == std::string::npos ? std::string() : payload.substr(zero + 1);
    if (!texts[kKeymap].empty() && texts[kScale] == kTwelveToneScale)
        texts[kScale].clear();
}

// Nothing for neither text; a map alone goes over the twelve-tone scale.
std::string joinPayload(const std::string texts[2]) {
    // Without a map the scale goes out bare, with no zero after it, which is the form splitPayload
    // reads back as a scale alone.
    if (texts[kKeymap].empty())
        return texts[kScale];
    return tuningPayload(texts[kScale].empty() ? kTwelveToneScale : std::string_view(texts[kScale]),
                         texts[kKeymap]);
}

// The structure of UTF-8: a lead byte and as many continuation bytes as it announces.
bool validUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A byte that cannot lead a sequence gets the text's full size as its count, so the bounds
        // check below always refuses it. 0xC3 shifted right by 5 is 6, so it announces one more
        // byte; 0xA9 matches no lead pattern.
        const std::size_t more = lead < 0x80           ? 0
                                 : (lead >> 5) == 0x06 ? 1
                                 : (lead >> 4) == 0x0E ? 2
                                 : (lead >> 3) == 0x1E ? 3
                                                       : text.size();
        // The last continuation byte must lie inside the text. For C3 A9, 0 + 1 is below 2 and the
        // pair is examined; for C3 alone, 0 + 1 reaches 1 and the text is refused.
        if (i + more >= text.size() && more > 0)
            return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += more + 1;
    }
    return true;
}

} // namespace

// Maps the URIs once, so that the audio thread later compares plain numbers and never calls the
// host's map. The feature pointers found here are kept, so the host's data behind them must
// outlive this object.
TuningControl::TuningControl(adapter::EmbeddedPlugin& plugin, const lv2::UridMap& map,
                             const lv2::Feature* const* features)
    : plugin(plugin) {
    auto id = [&](const char* uri) { return map.map(map.handle, uri); };
    urids.object = id(lv2::uri::kAtomObject);
    urids.resource = id(lv2::uri::kAtomResource);
    urids.blank = id(lv2::uri::kAtomBlank);
    urids.urid = id(lv2::uri::kAtomUrid);
    urids.path = id(lv2::uri::kAtomPath);
    urids.string = id(lv2::uri::kAtomString);
    urids.chunk = id(lv2::uri::kAtomChunk);
    urids.sequence = id(lv2::uri::kAtomSequence);
    urids.patchSet = id(lv2::uri::kPatchSet);
    urids.patchGet = id(lv2::uri::kPatchGet);
    urids.patchProperty = id(lv2::uri::kPatchProperty);
    urids.patchValue = id(lv2::uri::kPatchValue);
    urids.stateKey[kScale] = id(kScaleStateKey);
    urids.stateKey[kKeymap] = id(kKeymapStateKey);
    urids.keepTuning = id(kKeepTuningKey);
    urids.boolean = id(lv2::uri::kAtomBool);
    urids.fileProperty[kScale] = id(kScaleFileUri);
    urids.fileProperty[kKeymap] = id(kKeymapFileUri);
    urids.logError = id(lv2::uri::kLogError);
    // Without a usable scheduler no file can be loaded: takeMessage then answers each patch:Set of
    // a known property with the value that stands. Saving and restoring do not need it.
    schedule =
        static_cast<const lv2::WorkerSchedule*>(findFeature(features, lv2::uri::kWorkerSchedule));
    if (schedule && !schedule->scheduleWork)
        schedule = nullptr;
    logger = static_cast<const lv2::Log*>(findFeature(features, lv2::uri::kLog));
    if (logger && !logger->printf)
        logger = nullptr;
}

// Zero is no valid URID. Without the test for it, a message naming no property would match a file
// property whose URI the host had failed to map.
std::uint32_t TuningControl::fileOf(lv2::Urid property) const {
    for (std::uint32_t file = 0; file < kFiles; ++file)
        if (property != 0 && urids.fileProperty[file] == property)
            return file;
    return kFiles;
}

// An object's properties are walked within the size its atom gives; a property reaching past it
// ends the walk.
void TuningControl::takeMessage(const lv2::Atom& atom) {
    // The size is checked before the body is copied out, so a short atom is never read past its
    // end.
    if ((atom.type != urids.object && atom.type != urids.resource && atom.type != urids.blank) ||
        atom.size < sizeof(lv2::AtomObjectBody))
        return;
    const auto* body = reinterpret_cast<const std::uint8_t*>(&atom + 1);
    lv2::AtomObjectBody object;
    std::memcpy(&object, body, sizeof object);
    if (object.otype != urids.patchSet && object.otype != urids.patchGet)
        return;
    // Both parts are gathered before anything is acted on, so property and value may come in
    // either order. If one is repeated, the last counts.
    lv2::Urid property = 0;
    const char* path = nullptr;
    std::uint32_t pathBytes = 0;
    bool pathGiven = false;
    std::uint32_t offset = sizeof(lv2::AtomObjectBody);
    // Each step reads a 16-byte header, then its value, then skips the padding. After the 8-byte
    // object body, a property header at 8 has its URID at 24 to 28, and the next header starts at
    // 32.
    while (offset + sizeof(lv2::AtomPropertyBody) <= atom.size) {
        lv2::AtomPropertyBody header;
        std::memcpy(&header, body + offset, sizeof header);
        const std::uint32_t valueOffset = offset + sizeof(lv2::AtomPropertyBody);
        // The loop's condition keeps valueOffset within the atom, so this subtraction cannot wrap.
        // Adding the value's size to the offset could, with a huge size given by the sender.
        if (header.value.size > atom.size - valueOffset)
            break;
        if (header.key == urids.patchProperty && header.value.type == urids.urid &&
            header.value.size == sizeof(lv2::Urid)) {
            std::memcpy(&property, body + valueOffset, sizeof property);
        } else if (header.key == urids.patchValue) {
            // A value of another type still sets `path`, so that the message counts as a Set with
            // a value and is answered. `pathGiven` then keeps its bytes from being used as a path.
            pathGiven = header.value.type == urids.path;
            path = reinterpret_cast<const char*>(body + valueOffset);
            pathBytes = header.value.size;
        }
        offset = valueOffset + padded(header.value.size);
    }

    // A Get just raises flags; writeNotifications sends the answers. A property that is not ours
    // raises none.
    if (object.otype == urids.patchGet) {
        // No property asks for every one.
        for (std::uint32_t file = 0; file < kFiles; ++file)
            if (property == 0 || property == urids.fileProperty[file])
                untold[file] = true;
        return;
    }
    const std::uint32_t file = fileOf(property);
    if (file == kFiles || !path)
        return;
    // Whatever is refused here, the host is told the value that stands.
    untold[file] = true;
    // The sender may have left out the terminating zero, so the length is bounded by the value's
    // size. The zero is added again in the request, whose buffer has room for the longest path and
    // that one byte.
    const std::size_t length = strnlen(path, pathBytes);
    if (!pathGiven || length > kMaxPathBytes || !schedule)
        return;
    const Request head{file};
    std::memcpy(request, &head, sizeof head);
    std::memcpy(request + sizeof head, path, length);
    request[sizeof head + length] = '\0';
    // The message is the index, the path and its zero: 4 + 6 + 1 = 11 bytes for "/a.scl". If the
    // host cannot queue it, the flag stays up and the old path is told. Once queued, workResponse
    // raises the flag again, so an answer owed to an earlier Get is delayed, not dropped.
    if (schedule->scheduleWork(schedule->handle,
                               static_cast<std::uint32_t>(sizeof head + length + 1),
                               request) == lv2::kWorkerSuccess)
        untold[file] = false; // told when the worker answers
}

// Measures the whole event before writing a byte: false means nothing was written, and the caller
// keeps the flag for a later run.
bool TuningControl::appendSet(lv2::AtomSequence& notify, std::uint8_t* buffer,
                              std::uint32_t capacity, std::uint32_t file) {
    // The path's zero is part of its size, so an empty path is sent as one byte, not as an empty
    // atom.
    const std::uint32_t pathSize = static_cast<std::uint32_t>(std::strlen(paths[file])) + 1;
    const std::uint32_t propertySize = sizeof(lv2::AtomPropertyBody) + sizeof(lv2::Urid);
    const std::uint32_t valueSize = sizeof(lv2::AtomPropertyBody) + pathSize;
    // For a path of six characters the property takes 20 bytes padded to 24 and the value 16 + 7 =
    // 23, also padded to 24. The object is 8 + 24 + 24 = 56 bytes and the event 72. Padding the
    // last value too keeps the next event aligned.
    const std::uint32_t objectSize =
        sizeof(lv2::AtomObjectBody) + padded(propertySize) + padded(valueSize);
    const std::uint32_t eventSize = sizeof(lv2::AtomEvent) + objectSize;
    // The sequence's size starts no larger than the capacity and grows only after this test, so
    // the difference never goes below zero.
    if (eventSize > capacity - notify.atom.size)
        return false;
    // The events follow the sequence's header within the host's buffer, beyond the record.
    std::uint8_t* at = buffer + sizeof(lv2::Atom) + notify.atom.size;
    // Clears the padding between properties as well, which would otherwise carry whatever the
    // host's buffer held before.
    std::memset(at, 0, eventSize);
    lv2::AtomEvent event{0, {objectSize, urids.object}};
    std::memcpy(at, &event, sizeof event);
    at += sizeof event;
    const lv2::AtomObjectBody object{0, urids.patchSet};
    std::memcpy(at, &object, sizeof object);
    at += sizeof object;
    const lv2::AtomPropertyBody property{urids.patchProperty, 0, {sizeof(lv2::Urid), urids.urid}};
    std::memcpy(at, &property, sizeof property);
    std::memcpy(at + sizeof property, &urids.fileProperty[file], sizeof(lv2::Urid));
    at += padded(propertySize);
    const lv2::AtomPropertyBody value{urids.patchValue, 0, {pathSize, urids.path}};
    std::memcpy(at, &value, sizeof value);
    std::memcpy(at + sizeof value, paths[file], pathSize);
    notify.atom.size += eventSize;
    return true;
}

// The host gives the room in the atom's size and takes the sequence written over it.
void TuningControl::writeNotifications(lv2::AtomSequence* notify) {
    if (!notify)
        return;
    // Must be read first: the same field becomes the size of the sequence written so far. A null
    // output, or one without room for the sequence's own header, is left untouched and the flags
    // stay up.
    const std::uint32_t capacity = notify->atom.size;
    if (capacity < sizeof(lv2::AtomSequenceBody))
        return;
    notify->atom.type = urids.sequence;
    notify->atom.size = sizeof(lv2::AtomSequenceBody);
    notify->body.unit = 0;
    notify->body.pad = 0;
    // Each property is tried by itself, so a long scale path that does not fit does not hold back
    // a shorter one for the map.
    for (std::uint32_t file = 0; file < kFiles; ++file)
        if (untold[file] &&
            appendSet(*notify, reinterpret_cast<std::uint8_t*>(notify), capacity, file))
            untold[file] = false;
}

// Takes the worker's answer on the audio thread, with nothing but copies into fixed arrays. The
// property is marked untold on a refusal too, so a host showing the path it asked for is told the
// one still in force.
lv2::WorkerStatus TuningControl::workResponse(std::uint32_t size, const void* body) {
    Response response;
    if (!body || size < sizeof response + 1)
        return lv2::kWorkerErrorUnknown;
    std::memcpy(&response, body, sizeof response);
    const char* path = static_cast<const char*>(body) + sizeof response;
    const std::size_t length = strnlen(path, size - sizeof response);
    if (response.file >= kFiles || length > kMaxPathBytes)
        return lv2::kWorkerErrorUnknown;
    if (response.accepted) {
        std::memcpy(paths[response.file], path, length);
        paths[response.file][length] = '\0';
    }
    untold[response.file] = true;
    return lv2::kWorkerSuccess;
}

// Asks for the length with no buffer, then for that many bytes. The lock must span both calls, or
// another tuning could come between them. A length that is out of range or differs the second time
// gives an empty payload, which callers read as no texts.
std::string TuningControl::currentPayload() {
    const vst2::VstIntPtr length = plugin.vendorSpecific(kTuningCopySelector, 0, nullptr);
    if (length <= 0 || static_cast<std::size_t>(length) > kMaxTuningBytes)
        return {};
    std::string payload(static_cast<std::size_t>(length), '\0');
    if (plugin.vendorSpecific(kTuningCopySelector, length, payload.data()) != length)
        return {};
    return payload;
}

void TuningControl::log(const std::string& message) const {
    if (logger)
        logger->printf(logger->handle, urids.logError, "Talvo: %s\n", message.c_str());
}

// An empty path puts the property's text away: equal temperament for the scale, the standard
// map for the keyboard map. A file refused, alone or with the other text playing, changes
// nothing.
lv2::WorkerStatus TuningControl::work(lv2::WorkerRespondFunction respond,
                                      lv2::WorkerRespondHandle handle, std::uint32_t size,
                                      const void* data) {
    // Replaces one of the two texts and answers with the same path, accepted or not. Messages too
    // short for the index and a zero, or with an unknown index, get an error and no answer.
    Request head;
    if (!respond || !data || size < sizeof head + 1)
        return lv2::kWorkerErrorUnknown;
    std::memcpy(&head, data, sizeof head);
    const char* pathText = static_cast<const char*>(data) + sizeof head;
    const std::size_t length = strnlen(pathText, size - sizeof head);
    if (head.file >= kFiles || length > kMaxPathBytes)
        return lv2::kWorkerErrorUnknown;
    char answer[sizeof(Response) + kMaxPathBytes + 1];
    // Starts as refused, so an unreadable file, a refused tuning and an exception all end in the
    // same answer below.
    Response response{head.file, 0};
    try {
        const std::string path(pathText, length);
        std::string text, error;
        const bool read =
            path.empty() || (head.file == kScale ? render::readScaleFile(path, text, error)
                                                 : render::readKeymapFile(path, text, error));
        if (read) {
            // Held from reading the payload playing to handing over the new one. Otherwise a
            // restore in between would have its tuning overwritten by a mix with the older text.
            // The file was read before, so a slow disk keeps nobody waiting for the lock.
            const std::lock_guard<std::mutex> lock(exchanging);
            std::string texts[kFiles];
            splitPayload(currentPayload(), texts);
            texts[head.file] = text;
            std::string payload = joinPayload(texts);
            TuningTable table;
            if (plugin.vendorSpecific(kTuningSelector, static_cast<vst2::VstIntPtr>(payload.size()),
                                      payload.data()) == 1)
                response.accepted = 1;
            // The plug-in answers a refusal with 0 alone: the reader again, for the reason.
            else if (!compileTuningPayload(payload.data(), payload.size(), table, error))
                error = path + ": " + error;
            else
                error = path + ": the plug-in refused the tuning";
        }
        if (!response.accepted)
            log(error);
    } catch (...) {
        // Out of memory: refused, nothing changed.
    }
    std::memcpy(answer, &response, sizeof response);
    std::memcpy(answer + sizeof response, pathText, length);
    answer[sizeof response + length] = '\0';
    return respond(handle, static_cast<std::uint32_t>(sizeof response + length + 1), answer);
}

// A text that is valid UTF-8 is stored as a string, readable in the saved session; any other as
// bytes.
lv2::StateStatus TuningControl::save(lv2::StateStoreFunction store, lv2::StateHandle handle) {
    if (!store)
        return lv2::kStateErrorUnknown;
    // The host calls through a C interface, so no exception from the strings may leave this
    // method.
    try {
        std::string texts[kFiles];
        {
            // Covers the copy alone; the host's store function is called after the lock is
            // released.
            const std::lock_guard<std::mutex> lock(exchanging);
            splitPayload(currentPayload(), texts);
        }
        // A map alone is stored over the scale it plays on.
        if (texts[kScale].empty() && !texts[kKeymap].empty())
            texts[kScale] = kTwelveToneScale;
        for (std::uint32_t file = 0; file < kFiles; ++file) {
            const std::string& text = texts[file];
            // An absent key is how restore recognises a missing text; it would refuse an empty one
            // as a bad type.
            if (text.empty())
                continue;
            const bool asString = validUtf8(text);
            // A string's size includes its zero and a chunk's does not, so a text of 100 bytes is
            // stored as 101 or 100. storedText undoes the difference.
            const lv2::StateStatus status = store(
                handle, urids.stateKey[file], text.c_str(), text.size() + (asString ? 1 : 0),
                asString ? urids.string : urids.chunk, lv2::kStateIsPod | lv2::kStateIsPortable);
            if (status != lv2::kStateSuccess)
                return status;
        }
    } catch (...) {
        return lv2::kStateErrorUnknown;
    }
    return lv2::kStateSuccess;
}

bool TuningControl::storedText(lv2::StateRetrieveFunction retrieve, lv2::StateHandle handle,
                               lv2::Urid key, std::string& text, bool& present) const {
    std::size_t size = 0;
    lv2::Urid type = 0;
    std::uint32_t flags = 0;
    const auto* value = static_cast<const char*>(retrieve(handle, key, &size, &type, &flags));
    // An absent text is no failure: the result is true with `present` false, and the caller
    // decides whether it may be missing.
    present = value != nullptr;
    if (!value)
        return true;
    // A string's size counts its terminating zero.
    if (type == urids.string) {
        if (size == 0 || value[size - 1] != '\0')
            return false;
        --size;
    } else if (type != urids.chunk) {
        return false;
    }
    // A zero inside a text would split the payload elsewhere; an empty text is none.
    if (size == 0 || size > kMaxTuningBytes || std::memchr(value, 0, size))
        return false;
    text.assign(value, size);
    return true;
}

// A value that is absent, of another type or of another size counts as no.
bool TuningControl::keepsTuning(lv2::StateRetrieveFunction retrieve,
                                lv2::StateHandle handle) const {
    std::size_t size = 0;
    lv2::Urid type = 0;
    std::uint32_t flags = 0;
    const void* value = retrieve(handle, urids.keepTuning, &size, &type, &flags);
    std::int32_t kept = 0;
    if (!value || type != urids.boolean || size != sizeof kept)
        return false;
    std::memcpy(&kept, value, sizeof kept);
    return kept != 0;
}

// With neither text, equal temperament, as a state saved before tunings were stored, unless the
// state is a factory preset's, which keeps the tuning playing. A text of another type, a map
// without its scale or a tuning the reader refuses changes nothing.
lv2::StateStatus TuningControl::restore(lv2::StateRetrieveFunction retrieve,
                                        lv2::StateHandle handle) {
    if (!retrieve)
        return lv2::kStateErrorUnknown;
    try {
        std::string texts[kFiles];
        bool present[kFiles] = {};
        // Both texts are read and checked before the plug-in is touched, so a bad second one
        // cannot leave half a state applied.
        for (std::uint32_t file = 0; file < kFiles; ++file)
            if (!storedText(retrieve, handle, urids.stateKey[file], texts[file], present[file]))
                return lv2::kStateErrorBadType;
        if (present[kKeymap] && !present[kScale])
            return lv2::kStateErrorUnknown;
        // The flag is consulted only when the state has no texts of its own, the map alone being
        // refused above. Paths and flags stay as they are, since the tuning does not change.
        if (!present[kScale] && keepsTuning(retrieve, handle))
            return lv2::kStateSuccess;
        const std::string payload = tuningPayload(texts[kScale], texts[kKeymap]);
        // Each text passed this limit separately, but joined they may exceed it.
        if (payload.size() > kMaxTuningBytes)
            return lv2::kStateErrorUnknown;
        {
            const std::lock_guard<std::mutex> lock(exchanging);
            if (plugin.vendorSpecific(kTuningSelector, static_cast<vst2::VstIntPtr>(payload.size()),
                                      const_cast<char*>(payload.data())) != 1)
                return lv2::kStateErrorUnknown;
        }
    } catch (...) {
        return lv2::kStateErrorUnknown;
    }
    // The tuning no longer comes from a file.
    for (std::uint32_t file = 0; file < kFiles; ++file) {
        // Reached only after the plug-in took the tuning. The paths are read as C strings, so
        // clearing the first byte empties them; the flags then make the next run tell the host
        // both empty paths.
        paths[file][0] = '\0';
        untold[file] = true;
    }
    return lv2::kStateSuccess;
}

} // namespace talvo::lv2_adapter
