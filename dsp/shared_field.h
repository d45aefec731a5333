// Access to a field that one thread writes while another reads it without the engine
// exclusion (a parameter's source value read by the host's user-interface thread while the
// audio thread writes it, for example). Such a field is read and written whole, as a relaxed
// atomic: a reader may see the value of a moment ago, which is harmless for what these
// fields are used for, but never a torn one.
#pragma once

#include <atomic>

namespace fennomar {

template <class T>
inline T readShared(const T& field) {
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T>
inline void writeShared(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

}  // namespace fennomar
