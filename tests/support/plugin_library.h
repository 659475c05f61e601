// The built plug-in file (TALVO_PLUGIN_PATH of the test program), loaded once per test program
// through host/.
#pragma once

#include "host/host.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace test_support {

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

} // namespace test_support
