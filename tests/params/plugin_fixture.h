// The built plug-in file, loaded once per test program, and instances of it made through host/.
#pragma once

#include "host/host.h"
#include "tests/support/plugin_library.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace talvo::test {

using test_support::pluginLibrary;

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
