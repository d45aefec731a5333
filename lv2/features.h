// The data of a host feature, looked up by URI in the null-terminated list that LV2 hands to
// instantiate (the plug-in's and the UI's alike).
#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

namespace fennomar {

// The feature's data, or null when the host did not offer it.
inline const void* findFeature(const LV2_Feature* const* features, const char* uri) {
    if (features == nullptr) return nullptr;
    for (const LV2_Feature* const* f = features; *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

}  // namespace fennomar
