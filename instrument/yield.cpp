/*
 * Gives up the calling thread's time slice through the platform's scheduler call.
 */
#include "instrument/busy_flags.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace fennomar {

void yieldTimeSlice() {
#ifdef _WIN32
    Sleep(0);
#else
    sched_yield();
#endif
}

}  // namespace fennomar
