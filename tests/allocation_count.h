// Counting the process's allocations through the sanitizer's allocator hook, which sees every
// malloc, calloc and operator new, the plug-in's too. One hook for the whole test program,
// installed on first use: the sanitizer keeps an installed hook for the rest of the process.
// Only in the sanitizer build.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <atomic>
#include <cstddef>

// From the sanitizer runtime's allocator interface (its header is not installed here).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                         void (*onRelease)(const volatile void*));

namespace allocation_count {

inline std::atomic<int> all{0};     // every thread's allocations
inline std::atomic<int> marked{0};  // those of threads that set onThisThread
inline thread_local bool onThisThread = false;

inline void onAllocate(const volatile void*, size_t) {
    all.fetch_add(1);
    if (onThisThread) marked.fetch_add(1);
}
inline void onRelease(const volatile void*) {}

// Whether the hook is in place; the counts are the tests' to reset.
inline bool installed() {
    static const bool ok = __sanitizer_install_malloc_and_free_hooks(onAllocate, onRelease) != 0;
    return ok;
}

}  // namespace allocation_count
#endif
