/*
 * Loads one LV2 bundle through lilv, describes its plug-in's ports as plain data, and runs
 * instances of it in memory. A Bundle holds the lilv world and the URID map that each Instance
 * made from it refers to, so it must outlive them. Events are queued in an atom sequence, one run
 * hands them to the plug-in, and afterwards the notify output is copied and the worker's jobs or
 * answers are dealt with. With a worker thread, the job and answer queues are shared under one
 * mutex; the ports stay with the caller's thread.
 */
#include "tests/lv2/lilv_host.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace lv2host {

namespace {

// Owns a lilv node for the length of a scope.
struct Node {
    LilvNode* node;
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    // Two copies would free the same node twice.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Lets a Node be passed straight to the lilv calls that take a const node, without giving up
    // ownership.
    operator const LilvNode*() const { return node; }
};

std::string text(const LilvNode* node) {
    return node ? lilv_node_as_string(node) : "";
}

// An atom:Object's body built property by property, each value padded to 8 bytes.
class ObjectBody {
public:
    // The body starts with 8 bytes, id 0 and the object type, so the first property already begins
    // on an 8-byte boundary.
    explicit ObjectBody(LV2_URID otype) { append(LV2_Atom_Object_Body{0, otype}); }
    // The property header records the unpadded size, and the padding follows the value. A 4-byte
    // URID added to a fresh body gives 8 + 16 + 4 = 28 bytes, padded to 32, while its size field
    // still says 4.
    void add(LV2_URID key, LV2_URID type, const void* value, std::uint32_t size) {
        append(LV2_Atom_Property_Body{key, 0, {size, type}});
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        bytes_.insert(bytes_.end(), bytes, bytes + size);
        bytes_.resize((bytes_.size() + 7) & ~std::size_t(7), 0);
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    // Copies the record's raw memory, so it suits just the plain LV2 structs whose layout is
    // already the atom format.
    template <typename T> void append(const T& record) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        bytes_.insert(bytes_.end(), bytes, bytes + sizeof record);
    }
    std::vector<std::uint8_t> bytes_;
};

} // namespace

// Both feature structs carry this object's address as their handle, so the map has to stay where
// it was built while a plug-in uses them.
UridMap::UridMap() : map_{this, &UridMap::mapUri}, unmap_{this, &UridMap::unmapUrid} {}

// Searches by number through a map ordered by URI, so the cost grows with the URIs known. The
// pointer returned stays good after the lock is released, because entries are never removed and a
// std::map does not move its nodes.
const char* UridMap::unmap(LV2_URID id) const {
    const std::lock_guard<std::mutex> lock(lock_);
    for (const auto& [uri, number] : ids_)
        if (number == id)
            return uri.c_str();
    return nullptr;
}

const char* UridMap::unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID id) {
    return static_cast<UridMap*>(handle)->unmap(id);
}

LV2_URID UridMap::map(const char* uri) {
    const std::lock_guard<std::mutex> lock(lock_);
    // emplace leaves an existing entry alone, so a known URI gets its old number back. Numbers
    // start at 1 because LV2 keeps 0 for "no URID": the third distinct URI gets 3.
    auto [it, added] = ids_.emplace(uri, LV2_URID(ids_.size() + 1));
    (void)added;
    return it->second;
}

LV2_URID UridMap::mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<UridMap*>(handle)->map(uri);
}

std::unique_ptr<Bundle> Bundle::load(const std::string& bundlePath, const std::string& pluginUri,
                                     std::string& error) {
    // Declared before the Node locals, so on a failed return they are freed first and the world
    // after them.
    std::unique_ptr<Bundle> bundle(new Bundle());
    bundle->world_ = lilv_world_new();
    std::string path = bundlePath;
    // lilv expects a bundle's URI to end in a slash, as a directory's does.
    if (path.empty() || path.back() != '/')
        path += '/';
    {
        Node bundleUri(lilv_new_file_uri(bundle->world_, nullptr, path.c_str()));
        lilv_world_load_bundle(bundle->world_, bundleUri);
    }
    Node uri(lilv_new_uri(bundle->world_, pluginUri.c_str()));
    // The plug-in found here belongs to the world and is not freed separately.
    bundle->plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(bundle->world_), uri);
    if (!bundle->plugin_) {
        error = "no plug-in " + pluginUri + " in " + bundlePath;
        return nullptr;
    }

    LilvWorld* w = bundle->world_;
    Node controlClass(lilv_new_uri(w, LV2_CORE__ControlPort));
    Node audioClass(lilv_new_uri(w, LV2_CORE__AudioPort));
    Node atomClass(lilv_new_uri(w, LV2_ATOM__AtomPort));
    Node inputClass(lilv_new_uri(w, LV2_CORE__InputPort));
    Node propertyUri(lilv_new_uri(w, LV2_CORE__portProperty));
    Node designationUri(lilv_new_uri(w, LV2_CORE__designation));
    Node groupUri(lilv_new_uri(w, LV2_PORT_GROUPS__group));
    const LilvPlugin* plugin = bundle->plugin_;
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(count), maximum(count), defaults(count);
    // lilv writes NaN where a port states no minimum, maximum or default, so these fields of a
    // description can be NaN.
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    for (std::uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        PortDescription d;
        d.symbol = text(lilv_port_get_symbol(plugin, port));
        // The name is a new node that the caller must free, unlike the symbol above, which the
        // port keeps.
        LilvNode* name = lilv_port_get_name(plugin, port);
        d.name = text(name);
        lilv_node_free(name);
        d.control = lilv_port_is_a(plugin, port, controlClass);
        d.audio = lilv_port_is_a(plugin, port, audioClass);
        d.atom = lilv_port_is_a(plugin, port, atomClass);
        d.input = lilv_port_is_a(plugin, port, inputClass);
        d.minimum = minimum[i];
        d.maximum = maximum[i];
        d.defaultValue = defaults[i];
        LilvNodes* properties = lilv_port_get_value(plugin, port, propertyUri);
        LILV_FOREACH(nodes, p, properties)
        d.properties.push_back(text(lilv_nodes_get(properties, p)));
        lilv_nodes_free(properties);
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        LILV_FOREACH(scale_points, p, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, p);
            d.scalePoints.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(point)),
                                       text(lilv_scale_point_get_label(point)));
        }
        lilv_scale_points_free(points);
        // Pairs compare by value first, then by label where two points share a value.
        std::sort(d.scalePoints.begin(), d.scalePoints.end());
        // Both properties are read the same way. A port with none, or with more than one value,
        // keeps the empty string.
        for (auto [property, value] :
             {std::pair{&designationUri, &d.designation}, std::pair{&groupUri, &d.group}}) {
            LilvNodes* nodes = lilv_port_get_value(plugin, port, *property);
            if (nodes && lilv_nodes_size(nodes) == 1)
                *value = text(lilv_nodes_get_first(nodes));
            lilv_nodes_free(nodes);
        }
        // Ports are appended in lilv's order, so a position in this vector is also the LV2 port
        // index. portIndex and the port connections rely on that.
        bundle->ports_.push_back(d);
    }
    return bundle;
}

Bundle::~Bundle() {
    if (world_)
        lilv_world_free(world_);
}

int Bundle::portIndex(const std::string& symbol) const {
    for (std::size_t i = 0; i < ports_.size(); ++i)
        if (ports_[i].symbol == symbol)
            return int(i);
    return -1;
}

std::vector<std::string> Bundle::pluginValues(const char* propertyUri) const {
    Node property(lilv_new_uri(world_, propertyUri));
    std::vector<std::string> values;
    LilvNodes* nodes = lilv_plugin_get_value(plugin_, property);
    LILV_FOREACH(nodes, n, nodes)
    values.push_back(text(lilv_nodes_get(nodes, n)));
    lilv_nodes_free(nodes);
    return values;
}

// Builds each preset by loading its resource, turning it into a lilv state and collecting the port
// values that state emits.
std::vector<Preset> Bundle::presets() {
    Node presetClass(lilv_new_uri(world_, LV2_PRESETS__Preset));
    Node label(lilv_new_uri(world_, LILV_NS_RDFS "label"));
    std::vector<Preset> presets;
    LilvNodes* related = lilv_plugin_get_related(plugin_, presetClass);
    LILV_FOREACH(nodes, n, related) {
        const LilvNode* node = lilv_nodes_get(related, n);
        // A bundle's manifest may just point to the file with the preset's data. Without this load
        // the state could be built from an incomplete description.
        lilv_world_load_resource(world_, node);
        Preset preset;
        preset.uri = text(node);
        LilvState* state = lilv_state_new_from_world(world_, urids_.feature(), node);
        // A preset lilv cannot make a state from is left out of the list, with no error.
        if (!state)
            continue;
        preset.label = lilv_state_get_label(state) ? lilv_state_get_label(state) : "";
        // lilv takes a plain function pointer, so the lambda below can capture nothing. What it
        // needs travels through the user pointer instead.
        struct Sink {
            Preset* preset;
            LV2_URID floatType;
        } sink{&preset, urids_.map(LV2_ATOM__Float)};
        lilv_state_emit_port_values(
            state,
            [](const char* symbol, void* user, const void* value, std::uint32_t size,
               std::uint32_t type) {
                auto* s = static_cast<Sink*>(user);
                // Values of another type or size are skipped, so the map holds just the plain
                // floats.
                if (type == s->floatType && size == sizeof(float))
                    s->preset->values[symbol] = *static_cast<const float*>(value);
            },
            &sink);
        lilv_state_free(state);
        presets.push_back(preset);
    }
    lilv_nodes_free(related);
    // Shorter URIs come first, which puts numbered ones in numeric order: one ending in "2" sorts
    // before one ending in "10", where plain text order would reverse them.
    std::sort(presets.begin(), presets.end(), [](const Preset& a, const Preset& b) {
        return a.uri.size() != b.uri.size() ? a.uri.size() < b.uri.size() : a.uri < b.uri;
    });
    return presets;
}

AtomSequence::AtomSequence(UridMap& urids, std::size_t capacityBytes)
    : storage_((capacityBytes + 7) / 8), sequence_(urids.map(LV2_ATOM__Sequence)),
      midiEvent_(urids.map(LV2_MIDI__MidiEvent)) {
    clear();
}

// Rewrites the headers and leaves old event bytes behind, which the size now excludes. An atom's
// size does not count its own 8-byte header, so an empty sequence has size 8, the unit and pad
// fields. Unit 0 means that times are in frames.
void AtomSequence::clear() {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(data());
    sequence->atom.type = sequence_;
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
}

// Appends behind the last event and does not sort, so callers must add events in time order. In an
// empty sequence the offset is 8 + 8 = 16; a 3-byte MIDI message takes 16 + 3 = 19 bytes, padded
// to 24, so the size grows from 8 to 32 and the next event starts at 40. When the event does not
// fit, the sequence is left unchanged.
bool AtomSequence::add(std::int64_t frames, LV2_URID type, const void* body, std::uint32_t size) {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(data());
    const std::size_t offset = sizeof(LV2_Atom) + sequence->atom.size;
    const std::size_t padded = (sizeof(LV2_Atom_Event) + size + 7) & ~std::size_t(7);
    if (offset + padded > capacity())
        return false;
    auto* event = reinterpret_cast<LV2_Atom_Event*>(data() + offset);
    event->time.frames = frames;
    // The event keeps its true size; the reader rounds it up to find the next one.
    event->body.size = size;
    event->body.type = type;
    // An event with no body may pass a null pointer, which memcpy must not be given.
    if (size > 0)
        std::memcpy(event + 1, body, size);
    sequence->atom.size += std::uint32_t(padded);
    return true;
}

bool AtomSequence::addMidi(std::int64_t frames, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2) {
    const std::uint8_t bytes[3] = {status, data1, data2};
    return add(frames, midiEvent_, bytes, 3);
}

// Fills in the feature structs, instantiates the plug-in, connects its ports and starts the worker
// thread last. On failure it sets the error and returns null, and the destructor cleans up
// whatever exists by then.
std::unique_ptr<Instance> Instance::create(Bundle& bundle, double sampleRate, std::int32_t maxBlock,
                                           std::string& error, Worker worker) {
    std::unique_ptr<Instance> instance(new Instance(bundle));
    UridMap& urids = bundle.urids();
    instance->blockLength_ = maxBlock;
    instance->worker_ = worker;
    instance->chunkType_ = urids.map(LV2_ATOM__Chunk);
    const LV2_URID intType = urids.map(LV2_ATOM__Int);
    // Both options point at the instance's own blockLength_, so the value stays readable as long
    // as the instance lives.
    for (const char* key : {LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength})
        instance->options_.push_back(LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, urids.map(key),
                                                        sizeof(std::int32_t), intType,
                                                        &instance->blockLength_});
    // The zeroed entry marks the end of the options for the plug-in.
    instance->options_.push_back(LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    Instance* self = instance.get();
    instance->mapFeature_ = {LV2_URID__map, urids.feature()};
    instance->unmapFeature_ = {LV2_URID__unmap, urids.unmapFeature()};
    // The array's address is taken after the last push_back, since growing the vector could move
    // it.
    instance->optionsFeature_ = {LV2_OPTIONS__options, instance->options_.data()};
    instance->schedule_ = {self, &Instance::scheduleWork};
    instance->scheduleFeature_ = {LV2_WORKER__schedule, &instance->schedule_};
    instance->logger_ = {self, &Instance::logPrintf, &Instance::logVprintf};
    instance->logFeature_ = {LV2_LOG__log, &instance->logger_};
    instance->instance_ =
        lilv_plugin_instantiate(bundle.plugin(), sampleRate, instance->features().data());
    if (!instance->instance_) {
        error = "the plug-in could not be instantiated";
        return nullptr;
    }
    const auto& ports = bundle.ports();
    // Sized once, before any address is handed out: the plug-in keeps pointers to these floats,
    // and a later resize could leave them dangling.
    instance->controls_.resize(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].control) {
            instance->controls_[i] = ports[i].defaultValue;
            lilv_instance_connect_port(instance->instance_, std::uint32_t(i),
                                       &instance->controls_[i]);
        } else if (ports[i].atom && ports[i].input) {
            instance->midiPort_ = int(i);
            lilv_instance_connect_port(instance->instance_, std::uint32_t(i),
                                       instance->midi_.data());
        } else if (ports[i].atom) {
            instance->notifyPort_ = int(i);
            lilv_instance_connect_port(instance->instance_, std::uint32_t(i),
                                       instance->notify_.data());
        } else if (ports[i].audio) {
            // Audio ports are just noted here; run connects them to the caller's buffers.
            instance->audioPorts_.push_back(int(i));
        }
    }
    // The notify output is optional, so its absence is no error and notifications then returns an
    // empty list.
    if (instance->midiPort_ < 0 || instance->audioPorts_.size() != 2) {
        error = "the plug-in has not one MIDI input and two audio outputs";
        return nullptr;
    }
    // Started after the last failure exit, so the thread finds instance_ set and the ports
    // connected.
    if (worker == Worker::thread)
        instance->workThread_ = std::thread([self] { self->workOnThread(); });
    return instance;
}

// The list is a temporary, but the structs it points to are members of the instance. A caller
// using features().data() inside a call keeps the list alive until that call returns. The null
// pointer at the end is how LV2 marks the end of the features.
std::vector<const LV2_Feature*> Instance::features() {
    std::vector<const LV2_Feature*> list = {&mapFeature_, &unmapFeature_, &logFeature_};
    if (blockLength_ > 0)
        list.push_back(&optionsFeature_);
    if (worker_ != Worker::none)
        list.push_back(&scheduleFeature_);
    list.push_back(nullptr);
    return list;
}

// Called by the plug-in to queue a job. The bytes are copied because the plug-in may reuse its
// buffer once this returns.
LV2_Worker_Status Instance::scheduleWork(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                         const void* data) {
    auto* self = static_cast<Instance*>(handle);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    {
        const std::lock_guard<std::mutex> lock(self->workLock_);
        self->jobs_.emplace_back(bytes, bytes + size);
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex. Without a worker thread nothing is waiting and the call does nothing.
    self->wake_.notify_one();
    return LV2_WORKER_SUCCESS;
}

namespace {

// Null when the plug-in offers no worker interface; the callers check for that.
const LV2_Worker_Interface* workerOf(LilvInstance* instance) {
    return static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
}

// The answers of one job, in the order given.
LV2_Worker_Status keepAnswer(LV2_Worker_Respond_Handle handle, std::uint32_t size,
                             const void* data) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The handle is the vector of answers that the caller passed to work. The data is copied
    // because it need not outlive this call.
    static_cast<std::vector<std::vector<std::uint8_t>>*>(handle)->emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

} // namespace

// Takes jobs one at a time, oldest first, and keeps their answers for workJobs to hand over after
// a later run. The lock is held except while waiting and while the plug-in works.
void Instance::workOnThread() {
    const LV2_Worker_Interface* worker = workerOf(instance_);
    std::unique_lock<std::mutex> lock(workLock_);
    while (!stopWorking_) {
        if (jobs_.empty()) {
            // A wait can end without a notification, so the loop goes back to check both the stop
            // flag and the queue.
            wake_.wait(lock);
            continue;
        }
        std::vector<std::uint8_t> job = std::move(jobs_.front());
        jobs_.erase(jobs_.begin());
        // Set under the same lock that removed the job, so workerIdle cannot see an empty queue
        // and take the job as finished.
        working_ = true;
        // Released while the plug-in works, so a run can meanwhile queue more jobs and collect
        // finished answers.
        lock.unlock();
        std::vector<std::vector<std::uint8_t>> answers;
        if (worker)
            worker->work(lilv_instance_get_handle(instance_), &keepAnswer, &answers,
                         std::uint32_t(job.size()), job.data());
        lock.lock();
        working_ = false;
        for (auto& answer : answers)
            answers_.push_back(std::move(answer));
    }
}

// All three are needed: a job may be waiting, in progress, or finished with its answers not yet
// collected by a run.
bool Instance::workerIdle() {
    const std::lock_guard<std::mutex> lock(workLock_);
    return jobs_.empty() && answers_.empty() && !working_;
}

// Passes the answers on in order, then calls the optional end_run, which is called even when there
// were no answers.
void Instance::giveAnswers(std::vector<std::vector<std::uint8_t>>& answers) {
    const LV2_Worker_Interface* worker = workerOf(instance_);
    if (!worker)
        return;
    for (const auto& answer : answers)
        worker->work_response(lilv_instance_get_handle(instance_), std::uint32_t(answer.size()),
                              answer.data());
    if (worker->end_run)
        worker->end_run(lilv_instance_get_handle(instance_));
}

int Instance::logVprintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
    // Longer messages are cut to 8191 characters and the terminator. The return value is still the
    // full length, as vsnprintf reports it.
    char line[8192];
    const int written = std::vsnprintf(line, sizeof line, format, args);
    static_cast<Instance*>(handle)->log_.emplace_back(line);
    return written;
}

int Instance::logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = logVprintf(handle, type, format, args);
    va_end(args);
    return written;
}

// After a run: every job of the run worked and every answer handed back, as when rendering
// offline; or the answers the thread has given since the last run.
void Instance::workJobs() {
    std::vector<std::vector<std::uint8_t>> jobs, answers;
    if (worker_ == Worker::thread) {
        const std::lock_guard<std::mutex> lock(workLock_);
        // Swapping takes the whole queue at once and keeps the lock short; the plug-in's callbacks
        // then run without it.
        answers.swap(answers_);
    } else {
        jobs.swap(jobs_);
    }
    const LV2_Worker_Interface* worker = workerOf(instance_);
    for (const auto& job : jobs)
        if (worker)
            worker->work(lilv_instance_get_handle(instance_), &keepAnswer, &answers,
                         std::uint32_t(job.size()), job.data());
    // A job that the plug-in schedules while taking an answer goes into the emptied queue. Without
    // a thread, it waits there until the next run.
    giveAnswers(answers);
}

// Reads the copy made by the last run, so it can be called repeatedly until the next one. Events
// that are not patch:Set objects are skipped, and a field whose key or type does not match stays
// empty.
std::vector<Notification> Instance::notifications() {
    std::vector<Notification> notifications;
    UridMap& urids = bundle_.urids();
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(notified_.data());
    // run marks the buffer as a chunk beforehand, so a plug-in that wrote no sequence is
    // recognised here by the type.
    if (notifyPort_ < 0 || sequence->atom.type != urids.map(LV2_ATOM__Sequence))
        return notifications;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (event->body.type != urids.map(LV2_ATOM__Object) ||
            object->body.otype != urids.map(LV2_PATCH__Set))
            continue;
        Notification n;
        LV2_ATOM_OBJECT_FOREACH(object, property) {
            if (property->key == urids.map(LV2_PATCH__property) &&
                property->value.type == urids.map(LV2_ATOM__URID)) {
                const char* uri =
                    urids.unmap(reinterpret_cast<const LV2_Atom_URID*>(&property->value)->body);
                n.property = uri ? uri : "";
            } else if (property->key == urids.map(LV2_PATCH__value) &&
                       property->value.type == urids.map(LV2_ATOM__Path)) {
                n.path = static_cast<const char*>(LV2_ATOM_BODY_CONST(&property->value));
            }
        }
        notifications.push_back(n);
    }
    return notifications;
}

// The path's size includes its terminating null. For "/a" the body is 8 bytes, then 24 for the
// property, then 16 + 3 = 19 padded to 24, 56 in all. The event is at frame 0, so queue it before
// events with later times. False means the MIDI buffer is full.
bool Instance::setPath(const std::string& property, const std::string& path) {
    UridMap& urids = bundle_.urids();
    ObjectBody body(urids.map(LV2_PATCH__Set));
    const LV2_URID key = urids.map(property.c_str());
    body.add(urids.map(LV2_PATCH__property), urids.map(LV2_ATOM__URID), &key, sizeof key);
    body.add(urids.map(LV2_PATCH__value), urids.map(LV2_ATOM__Path), path.c_str(),
             std::uint32_t(path.size() + 1));
    return midi_.add(0, urids.map(LV2_ATOM__Object), body.bytes().data(),
                     std::uint32_t(body.bytes().size()));
}

std::vector<std::uint8_t> patchGetBody(UridMap& urids, const std::string& property) {
    ObjectBody body(urids.map(LV2_PATCH__Get));
    // Without a property the body is just the 8-byte object header.
    if (!property.empty()) {
        const LV2_URID key = urids.map(property.c_str());
        body.add(urids.map(LV2_PATCH__property), urids.map(LV2_ATOM__URID), &key, sizeof key);
    }
    return body.bytes();
}

bool Instance::getProperty(const std::string& property) {
    UridMap& urids = bundle_.urids();
    const std::vector<std::uint8_t> body = patchGetBody(urids, property);
    return midi_.add(0, urids.map(LV2_ATOM__Object), body.data(), std::uint32_t(body.size()));
}

std::string Instance::saveState() {
    UridMap& urids = bundle_.urids();
    // lilv calls this for port values by symbol. Null tells it there is none to save; otherwise it
    // gets a pointer into controls_, which keeps its size after create.
    auto getValue = [](const char* symbol, void* user, std::uint32_t* size,
                       std::uint32_t* type) -> const void* {
        auto* self = static_cast<Instance*>(user);
        const int port = self->bundle_.portIndex(symbol);
        if (port < 0 || !self->bundle_.ports()[port].control)
            return nullptr;
        *size = sizeof(float);
        *type = self->bundle_.urids().map(LV2_ATOM__Float);
        return &self->controls_[port];
    };
    LilvState* state = lilv_state_new_from_instance(
        bundle_.plugin(), instance_, urids.feature(), nullptr, nullptr, nullptr, nullptr, getValue,
        this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features().data());
    if (!state)
        return {};
    // lilv allocates this text, so it is copied into the string before lilv_free.
    char* text = lilv_state_to_string(bundle_.world(), urids.feature(), urids.unmapFeature(), state,
                                      "urn:talvo-test:state", nullptr);
    std::string out = text ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return out;
}

// True means that the text was parsed into a state. It does not report how the plug-in took it.
bool Instance::restoreState(const std::string& text) {
    LilvState* state =
        lilv_state_new_from_string(bundle_.world(), bundle_.urids().feature(), text.c_str());
    if (!state)
        return false;
    restore(state);
    return true;
}

// Goes through the plug-in's state interface as well as the ports, where applyPreset sets port
// values alone.
bool Instance::restorePreset(const std::string& uri) {
    LilvNode* node = lilv_new_uri(bundle_.world(), uri.c_str());
    lilv_world_load_resource(bundle_.world(), node);
    LilvState* state = lilv_state_new_from_world(bundle_.world(), bundle_.urids().feature(), node);
    lilv_node_free(node);
    if (!state)
        return false;
    restore(state);
    return true;
}

// Takes ownership of the state and frees it, so callers must not use it afterwards.
void Instance::restore(LilvState* state) {
    // Writes straight into the floats the plug-in's ports are connected to, so the next run sees
    // them. Unknown symbols, ports that are not controls and values that are not floats leave the
    // old value in place.
    auto setValue = [](const char* symbol, void* user, const void* value, std::uint32_t size,
                       std::uint32_t type) {
        auto* self = static_cast<Instance*>(user);
        const int port = self->bundle_.portIndex(symbol);
        if (port >= 0 && self->bundle_.ports()[port].control && size == sizeof(float) &&
            type == self->bundle_.urids().map(LV2_ATOM__Float))
            std::memcpy(&self->controls_[port], value, sizeof(float));
    };
    lilv_state_restore(state, instance_, setValue, this, 0, features().data());
    lilv_state_free(state);
}

const LV2_State_Interface* Instance::stateInterface() const {
    return static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
}

// The thread is joined before the instance is freed, because it calls into the plug-in. A job in
// progress is finished; those still queued are dropped.
Instance::~Instance() {
    if (workThread_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(workLock_);
            // Set under the lock so that the thread cannot check the flag, miss the notification
            // and then wait for good.
            stopWorking_ = true;
        }
        wake_.notify_one();
        workThread_.join();
    }
    // Null when instantiation failed in create.
    if (!instance_)
        return;
    deactivate();
    lilv_instance_free(instance_);
}

const LV2_Descriptor* Instance::descriptor() const {
    return lilv_instance_get_descriptor(instance_);
}

// The flag makes a repeated call harmless and lets the destructor call deactivate whatever the
// state.
void Instance::activate() {
    if (!active_)
        lilv_instance_activate(instance_);
    active_ = true;
}

void Instance::deactivate() {
    if (active_)
        lilv_instance_deactivate(instance_);
    active_ = false;
}

// Both buffers must hold at least the given number of frames. They are connected anew on each run,
// so the caller may pass different ones each time.
void Instance::run(std::uint32_t frames, float* left, float* right) {
    lilv_instance_connect_port(instance_, std::uint32_t(audioPorts_[0]), left);
    lilv_instance_connect_port(instance_, std::uint32_t(audioPorts_[1]), right);
    // An output sequence's size is the room the host gives it.
    auto* notify = reinterpret_cast<LV2_Atom*>(notify_.data());
    notify->type = chunkType_;
    // The size leaves out the atom header: with the default 32768 bytes the plug-in is offered
    // 32760.
    notify->size = std::uint32_t(notify_.capacity() - sizeof(LV2_Atom));
    lilv_instance_run(instance_, frames);
    // Cleared after the run so that the same events are not played again in the next one.
    midi_.clear();
    // An output left as the host set it holds no sequence; one that claims more than its room
    // is cut to it.
    std::memcpy(notified_.data(), notify_.data(), notify_.capacity());
    auto* copy = reinterpret_cast<LV2_Atom*>(notified_.data());
    // Keeps notifications within the copy when it walks the events by this size.
    copy->size =
        std::min<std::uint32_t>(copy->size, std::uint32_t(notify_.capacity() - sizeof(LV2_Atom)));
    workJobs();
}

void Instance::applyPreset(const Preset& preset) {
    for (const auto& [symbol, value] : preset.values) {
        const int port = bundle_.portIndex(symbol);
        // Symbols the plug-in does not have are ignored, and ports the preset does not mention
        // keep their values.
        if (port >= 0)
            controls_[port] = value;
    }
}

} // namespace lv2host
