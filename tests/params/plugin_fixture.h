// The built plug-in file, loaded once per test program, and instances of it made through host/.
#pragma once

#include "host/host.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace talvo::test {

inline host::Library& pluginLibrary() {
    static std::unique_ptr<host::Library> library = [] {
        std::string error;
        auto loaded = host::Library::open(TALVO_PLUGIN_PATH, error);
        if (!loaded)
            ADD_FAILURE() << error;
        return loaded;
    }();
    if (!library)
        throw std::runtime_error("plug-in file not loaded");
    return *library;
}

// A created instance; started (opened, rate and block size set, switched on) unless asked not to.
inline std::unique_ptr<host::Plugin> makePlugin(bool start = true, float rate = 44100.0f,
                                                int blockSize = 512) {
    std::string error;
    auto plugin = host::Plugin::create(pluginLibrary(), host::HostConfig{}, error);
    if (!plugin)
        throw std::runtime_error(error);
    if (start)
        plugin->start(rate, blockSize);
    return plugin;
}

} // namespace talvo::test
