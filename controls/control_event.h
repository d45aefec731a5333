// The events that an editor reports to the instrument's control-event callback, in the
// instrument's own terms: each window system's editor translates its messages into them.
#pragma once

#include <cstdint>

namespace fennomar {

enum ControlEvent : uint32_t {
    kLeftPress = 1,
    kRightPress = 2,
    kLeftRelease = 3,
    kRightRelease = 4,
    kFileDrop = 5,  // a file was dropped on the control; its path is in the instrument's dropPath
};

// The id of the editor's title, the control that loads the developer file.
constexpr int32_t kTitleId = 100;

}  // namespace fennomar
