/*
 * Lets a CLAP host browse the factory programs without touching a ClapPlugin instance. The host
 * takes the factory from presetDiscoveryFactory() and creates a provider with its own indexer. The
 * provider's init then declares one location, and get_metadata reports the programs of that
 * location to a receiver. Each provider is a single allocation that lives until its destroy call,
 * while the descriptor and the factory are constants shared by all of them.
 */
#include "formats/clap/clap_presets.h"

#include "formats/clap/clap_plugin.h"
#include "params/programs.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace talvo::clap_adapter {
namespace {

// The id is what createProvider compares against; the name also serves as the name of the declared
// location.
const clap::PresetProviderDescriptor kProviderDescriptor = {
    clap::kVersion,
    "com.quillfen.talvo.factory-programs",
    "Talvo factory programs",
    "Quillfen",
};

// One provider per indexer that asked for it; it only remembers whom to declare to.
struct Provider {
    clap::PresetProvider record;
    // Borrowed from the host: declareLocation calls through it, and destroy leaves it alone.
    const clap::PresetIndexer* indexer;
};

// Gives null for a null record or one without provider_data, so callers test a single result.
const Provider* providerOf(const clap::PresetProvider* provider) {
    return provider ? static_cast<const Provider*>(provider->provider_data) : nullptr;
}

bool declareLocation(const clap::PresetProvider* provider) {
    const Provider* self = providerOf(provider);
    if (!self || !self->indexer->declare_location)
        return false;
    // The programs are built in, so the location has no path; listPrograms accepts null or an
    // empty string for it.
    const clap::PresetLocation location = {clap::kPresetIsFactoryContent, kProviderDescriptor.name,
                                           clap::kPresetLocationPlugin, nullptr};
    return self->indexer->declare_location(self->indexer, &location);
}

bool listPrograms(const clap::PresetProvider* provider, std::uint32_t kind, const char* location,
                  const clap::PresetMetadataReceiver* receiver) {
    if (!providerOf(provider) || kind != clap::kPresetLocationPlugin || (location && *location) ||
        !receiver || !receiver->begin_preset)
        return false;
    std::vector<SynthProgram> bank(kNumPrograms);
    fillFactoryBank(bank.data());
    const clap::UniversalPluginId plugin = {"clap", kDescriptor.id};
    for (std::int32_t program = 0; program < kNumPrograms; ++program) {
        // Room for three digits and the terminator; program 63 gives "63". The buffer lasts for
        // one pass of the loop only.
        char loadKey[4];
        std::snprintf(loadKey, sizeof loadKey, "%d", program);
        if (!receiver->begin_preset(receiver, bank[std::size_t(program)].name, loadKey))
            return true; // the host wants no more
        // Only begin_preset is required of the receiver; the details below are skipped where it
        // has no callback for them.
        if (receiver->add_plugin_id)
            receiver->add_plugin_id(receiver, &plugin);
        if (receiver->set_flags)
            receiver->set_flags(receiver, clap::kPresetIsFactoryContent);
        if (receiver->add_creator)
            receiver->add_creator(receiver, kDescriptor.vendor);
    }
    return true;
}

const clap::PresetProvider* createProvider(const clap::PresetDiscoveryFactory*,
                                           const clap::PresetIndexer* indexer,
                                           const char* providerId) {
    if (!indexer || !providerId || std::strcmp(providerId, kProviderDescriptor.id) != 0)
        return nullptr;
    Provider* provider = new (std::nothrow) Provider{};
    if (!provider)
        return nullptr;
    provider->indexer = indexer;
    clap::PresetProvider& record = provider->record;
    record.desc = &kProviderDescriptor;
    // Leads from the record back to its Provider; the callbacks and the delete in destroy depend
    // on it.
    record.provider_data = provider;
    record.init = declareLocation;
    record.destroy = [](const clap::PresetProvider* p) { delete providerOf(p); };
    record.get_metadata = listPrograms;
    record.get_extension = [](const clap::PresetProvider*, const char*) -> const void* {
        return nullptr;
    };
    return &provider->record;
}

const clap::PresetDiscoveryFactory kFactory = {
    [](const clap::PresetDiscoveryFactory*) -> std::uint32_t { return 1; },
    [](const clap::PresetDiscoveryFactory*,
       std::uint32_t index) -> const clap::PresetProviderDescriptor* {
        // Must agree with the count of 1 above.
        return index == 0 ? &kProviderDescriptor : nullptr;
    },
    createProvider,
};

} // namespace

const clap::PresetDiscoveryFactory& presetDiscoveryFactory() {
    return kFactory;
}

} // namespace talvo::clap_adapter
