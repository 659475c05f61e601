// What talvo.vst3's binary exports: the plug-in factory (one class, Talvo), and the module's
// entry and exit of its platform. Nothing else leaves the file.
#include "formats/vst3/vst3_plugin.h"
#include "formats/vst3/vst3_text.h"

#include <cstdio>
#include <cstring>

namespace talvo::vst3_adapter {
namespace {

constexpr const char* kVendor = "Quillfen";
constexpr const char* kClassName = "Talvo";
constexpr const char* kSubCategories = "Instrument|Synth";
constexpr const char* kSdkVersion = "VST 3.7.0"; // the interface version these declarations follow

// A template, since the three class records are separate types that share these fields. The name
// is left to the callers because PClassInfoW holds it in 16-bit characters. Callers clear the
// record first, so fields they do not fill read as empty.
template <typename Info> void fillClassInfo(Info& info) {
    info.cid = kClassId;
    info.cardinality = vst3::kManyInstances;
    std::snprintf(info.category, sizeof info.category, "%s", vst3::kAudioEffectClass);
}

// One factory for the process; hosts count references on it, but it is never freed.
class Factory final : public vst3::IPluginFactory3 {
public:
    // One pointer answers all four IDs, as each later factory interface extends the one before it.
    // No reference is added, because addRef and release keep no count. An unknown or null iid sets
    // the result to null.
    vst3::tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) override {
        if (!object)
            return vst3::kInvalidArgument;
        if (vst3::sameUid(iid, vst3::kFUnknownIid) ||
            vst3::sameUid(iid, vst3::kIPluginFactoryIid) ||
            vst3::sameUid(iid, vst3::kIPluginFactory2Iid) ||
            vst3::sameUid(iid, vst3::kIPluginFactory3Iid)) {
            *object = this;
            return vst3::kResultOk;
        }
        *object = nullptr;
        return vst3::kNoInterface;
    }
    // The count is a constant: it never reaches 0, so extra or missing releases by a host change
    // nothing.
    vst3::uint32 TALVO_VST3_CALL addRef() override { return 1; }
    vst3::uint32 TALVO_VST3_CALL release() override { return 1; }

    // The record is cleared first, so the url and email, which are not set here, reach the host as
    // empty text.
    vst3::tresult TALVO_VST3_CALL getFactoryInfo(vst3::PFactoryInfo* info) override {
        if (!info)
            return vst3::kInvalidArgument;
        *info = vst3::PFactoryInfo{};
        std::snprintf(info->vendor, sizeof info->vendor, "%s", kVendor);
        info->flags = vst3::PFactoryInfo::kUnicode;
        return vst3::kResultOk;
    }
    vst3::int32 TALVO_VST3_CALL countClasses() override { return 1; }
    // Only index 0 exists, in step with countClasses. On a wrong index the host's record is left
    // untouched.
    vst3::tresult TALVO_VST3_CALL getClassInfo(vst3::int32 index, vst3::PClassInfo* info) override {
        if (index != 0 || !info)
            return vst3::kInvalidArgument;
        *info = vst3::PClassInfo{};
        fillClassInfo(*info);
        std::snprintf(info->name, sizeof info->name, "%s", kClassName);
        return vst3::kResultOk;
    }
    // Makes a plug-in object and hands out the interface asked for. An unknown cid, null included,
    // is refused before anything is created.
    vst3::tresult TALVO_VST3_CALL createInstance(vst3::FIDString cid, vst3::FIDString iid,
                                                 void** object) override {
        if (!object)
            return vst3::kInvalidArgument;
        *object = nullptr;
        if (!vst3::sameUid(cid, kClassId))
            return vst3::kNoInterface;
        Vst3Plugin* plugin = Vst3Plugin::create();
        if (!plugin)
            return vst3::kOutOfMemory;
        const vst3::tresult result = plugin->queryInterface(iid, object);
        // Gives up the reference that create() left. On success the count goes from 1 to 2 in
        // queryInterface and back to 1, which the host then owns. If the iid was unknown it goes
        // from 1 to 0, which deletes the object, and the result stays null.
        plugin->release();
        return result;
    }

    vst3::tresult TALVO_VST3_CALL getClassInfo2(vst3::int32 index,
                                                vst3::PClassInfo2* info) override {
        if (index != 0 || !info)
            return vst3::kInvalidArgument;
        *info = vst3::PClassInfo2{};
        fillClassInfo(*info);
        // snprintf cuts text that is too long and still ends it with a zero, so a longer name or
        // version cannot run into the next field.
        std::snprintf(info->name, sizeof info->name, "%s", kClassName);
        std::snprintf(info->subCategories, sizeof info->subCategories, "%s", kSubCategories);
        std::snprintf(info->vendor, sizeof info->vendor, "%s", kVendor);
        std::snprintf(info->version, sizeof info->version, "%s", TALVO_VERSION_TEXT);
        std::snprintf(info->sdkVersion, sizeof info->sdkVersion, "%s", kSdkVersion);
        return vst3::kResultOk;
    }

    vst3::tresult TALVO_VST3_CALL getClassInfoUnicode(vst3::int32 index,
                                                      vst3::PClassInfoW* info) override {
        if (index != 0 || !info)
            return vst3::kInvalidArgument;
        *info = vst3::PClassInfoW{};
        fillClassInfo(*info);
        // The size counts 16-bit characters: the name has 64 of them in 128 bytes, so sizeof would
        // give twice its room.
        copyText(info->name, vst3::kClassNameSize, kClassName);
        // This field stays in 8-bit characters even in the wide record, hence snprintf and not
        // copyText.
        std::snprintf(info->subCategories, sizeof info->subCategories, "%s", kSubCategories);
        copyText(info->vendor, vst3::kVendorSize, kVendor);
        copyText(info->version, vst3::kVersionSize, TALVO_VERSION_TEXT);
        copyText(info->sdkVersion, vst3::kVersionSize, kSdkVersion);
        return vst3::kResultOk;
    }
    // The context is kept for the process, not for one instance; a later call replaces it, and
    // null lets it go.
    vst3::tresult TALVO_VST3_CALL setHostContext(vst3::FUnknown* context) override {
        setFactoryHostContext(context);
        return vst3::kResultOk;
    }
};

// It has no data members, so hosts and plug-in instances share no state through it.
Factory factory;

} // namespace
} // namespace talvo::vst3_adapter

#if defined(_WIN32)
#define TALVO_VST3_EXPORT // the .def file exports them
#else
// Keeps the entry points visible to the host even when a build hides symbols by default.
#define TALVO_VST3_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

TALVO_VST3_EXPORT vst3::IPluginFactory* TALVO_VST3_CALL GetPluginFactory() {
    return &talvo::vst3_adapter::factory;
}

// Nothing is set up per process: the entries answer that the module is ready, and the exit lets
// go of the host's context.
#if defined(_WIN32)
TALVO_VST3_EXPORT bool InitDll() {
    return true;
}
TALVO_VST3_EXPORT bool ExitDll() {
    // Releases the reference taken in setHostContext while the module's code is still loaded.
    talvo::vst3_adapter::setFactoryHostContext(nullptr);
    return true;
}
#else
// The argument, the handle of the loaded library, is not needed and is ignored.
TALVO_VST3_EXPORT bool ModuleEntry(void*) {
    return true;
}
TALVO_VST3_EXPORT bool ModuleExit() {
    // The counterpart of ExitDll: the reference to the host's context ends here.
    talvo::vst3_adapter::setFactoryHostContext(nullptr);
    return true;
}
#endif
}
