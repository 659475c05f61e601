// The host's features, as both binaries of the bundle read them at instantiation.
#pragma once

#include "formats/lv2/lv2_abi.h"

#include <cstring>

namespace talvo::lv2_adapter {

// The data of the feature with this URI in the host's null-terminated list, or nullptr when the
// host offers none (or no list at all).
inline const void* findFeature(const lv2::Feature* const* features, const char* uri) {
    if (!features)
        return nullptr;
    for (; *features; ++features)
        if ((*features)->uri && std::strcmp((*features)->uri, uri) == 0)
            return (*features)->data;
    return nullptr;
}

} // namespace talvo::lv2_adapter
