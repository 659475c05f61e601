// The one symbol talvo.clap exports: the entry, with the plug-in factory (one plug-in) and the
// preset-discovery factory that lists the factory programs.
#include "formats/clap/clap_plugin.h"
#include "formats/clap/clap_presets.h"

#include <cstring>

namespace talvo::clap_adapter {
namespace {

// Nothing is set up per process: init and deinit only count, as hosts may call them in pairs
// more than once.
int initCount = 0;

const clap::PluginFactory kPluginFactory = {
    [](const clap::PluginFactory*) -> std::uint32_t { return 1; },
    [](const clap::PluginFactory*, std::uint32_t index) -> const clap::PluginDescriptor* {
        return index == 0 ? &kDescriptor : nullptr;
    },
    [](const clap::PluginFactory* factory, const clap::Host* host,
       const char* pluginId) -> const clap::Plugin* {
        if (!factory || !host || !clap::versionIsCompatible(host->clap_version) || !pluginId ||
            std::strcmp(pluginId, kDescriptor.id) != 0)
            return nullptr;
        return ClapPlugin::create(host);
    },
};

const void* factory(const char* id) {
    if (!id)
        return nullptr;
    if (std::strcmp(id, clap::kPluginFactoryId) == 0)
        return &kPluginFactory;
    if (std::strcmp(id, clap::kPresetDiscoveryFactoryId) == 0 ||
        std::strcmp(id, clap::kPresetDiscoveryFactoryIdCompat) == 0)
        return &presetDiscoveryFactory();
    return nullptr;
}

} // namespace
} // namespace talvo::clap_adapter

#if defined(_WIN32)
#define TALVO_CLAP_EXPORT // the .def file exports it
#else
#define TALVO_CLAP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TALVO_CLAP_EXPORT const clap::PluginEntry clap_entry = {
    clap::kVersion,
    [](const char*) {
        ++talvo::clap_adapter::initCount;
        return true;
    },
    [] {
        if (talvo::clap_adapter::initCount > 0)
            --talvo::clap_adapter::initCount;
    },
    [](const char* id) { return talvo::clap_adapter::factory(id); },
};
