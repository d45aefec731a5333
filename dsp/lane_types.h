// GCC's generic vectors of kBytes bytes: float, int32 and uint32 lanes, for the lane units of
// the clipper and the voices. Operators on them act lane by lane.
#pragma once

#include <cstdint>

namespace fennomar {

template <int kBytes>
struct LaneTypes {
    typedef float F __attribute__((vector_size(kBytes)));
    typedef int32_t I __attribute__((vector_size(kBytes)));
    typedef uint32_t U __attribute__((vector_size(kBytes)));
};

}  // namespace fennomar
