#include "dsp/processor_path.h"

#include <cpuid.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace fennomar {

namespace {

ProcessorFeatures readFeatures() {
    ProcessorFeatures f;
    __builtin_cpu_init();
    // The compiler's feature reading counts an AVX feature only where the system saves the
    // registers it needs.
    f.avx2 = __builtin_cpu_supports("avx2") != 0;
    f.avx512 = f.avx2 && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
               __builtin_cpu_supports("avx512dq") != 0;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d) != 0) {
        char vendor[13] = {};
        std::memcpy(vendor, &b, 4);
        std::memcpy(vendor + 4, &d, 4);
        std::memcpy(vendor + 8, &c, 4);
        if (std::strcmp(vendor, "GenuineIntel") == 0) f.vendor = Vendor::Intel;
        if (std::strcmp(vendor, "AuthenticAMD") == 0 || std::strcmp(vendor, "HygonGenuine") == 0)
            f.vendor = Vendor::Amd;
    }
    if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
        const int base = static_cast<int>((a >> 8) & 0xF);
        f.family = base == 0xF ? base + static_cast<int>((a >> 20) & 0xFF) : base;
        f.model = static_cast<int>((a >> 4) & 0xF);
        if (base == 0x6 || base == 0xF) f.model |= static_cast<int>((a >> 16) & 0xF) << 4;
    }
    return f;
}

// FENNOMAR_PATH_LIMIT=baseline|avx2|avx512: the highest path allowed, as if the processor
// lacked what lies above it. Unset or empty: no limit.
VoicePath limitFromEnvironment() {
    const char* limit = std::getenv("FENNOMAR_PATH_LIMIT");
    if (limit == nullptr || limit[0] == '\0') return VoicePath::Avx512;
    auto named = [limit](const char* name) {
        size_t k = 0;
        for (; name[k] != '\0'; ++k)
            if (std::tolower(static_cast<unsigned char>(limit[k])) != name[k]) return false;
        return limit[k] == '\0';
    };
    if (named("avx512")) return VoicePath::Avx512;
    if (named("avx2")) return VoicePath::Avx2;
    // "baseline", or a value it does not know: the lowest limit, so that a misspelt limit
    // never lets a path run that the run meant to leave out.
    return VoicePath::Baseline;
}

std::atomic<int> forcedPath{static_cast<int>(VoicePath::Automatic)};

// The record; until it is built (by a unit's own initialisation before this one's) it holds the
// baseline alone.
ProcessorPaths record;

// The measurement runs the forms of each path through the record, so the features and the limit
// are in place before it, and each path is forced while it is timed.
VoicePath measureThroughTheRecord(VoicePath highest) {
    const VoicePath fastest = measurePaths(highest);
    forcedPath.store(static_cast<int>(VoicePath::Automatic), std::memory_order_relaxed);
    return fastest;
}

bool buildRecord() {
    record.features = readFeatures();
    const VoicePath limit = limitFromEnvironment();
    const ProcessorFeatures& f = record.features;
    const VoicePath top = f.avx512 ? VoicePath::Avx512 : f.avx2 ? VoicePath::Avx2 : VoicePath::Baseline;
    record.highest = static_cast<int>(limit) < static_cast<int>(top) ? limit : top;
    record.automatic = choosePath(f, record.highest, &record.reason, measureThroughTheRecord);
    return true;
}

// Built when the library loads, never on first use from the audio thread.
[[maybe_unused]] const bool built = buildRecord();

}  // namespace

VoicePath choosePath(const ProcessorFeatures& f, VoicePath highest, const char** reason,
                     VoicePath (*measure)(VoicePath highest)) {
    if (highest == VoicePath::Baseline || highest == VoicePath::Scalar) {
        *reason = f.avx2 ? "limited to the baseline" : "no AVX2";
        return VoicePath::Baseline;
    }
    if (highest == VoicePath::Avx512) {
        *reason = "AVX-512 F, VL and DQ";
        return VoicePath::Avx512;
    }
    // AVX2 without AVX-512 (or AVX-512 above the limit). The AVX2 forms read their tables by
    // loads, never by gathers, which some processors run as microcode (AMD before AVX-512:
    // family 23 with gathering voice lanes took 17.2 against the baseline's 13.0 ns a
    // voice-sample; Intel's with the gather mitigation). Intel's cores and AMD's from family 23
    // on carry the eight lanes in one register (or two paired halves); the rest are measured.
    if (f.vendor == Vendor::Intel || (f.vendor == Vendor::Amd && f.family >= 0x17)) {
        *reason = "AVX2, tables read by loads (no gathers)";
        return VoicePath::Avx2;
    }
    const VoicePath fastest = measure(highest);
    *reason = fastest == VoicePath::Baseline ? "measured: the baseline fastest" : "measured: AVX2 fastest";
    return fastest;
}

const ProcessorPaths& processorPaths() { return record; }

const char* pathName(VoicePath path) {
    switch (path) {
    case VoicePath::Automatic: return "Automatic";
    case VoicePath::Scalar: return "Scalar";
    case VoicePath::Baseline: return "Baseline";
    case VoicePath::Avx2: return "AVX2";
    case VoicePath::Avx512: return "AVX-512";
    }
    return "?";
}

void forceVoicePath(VoicePath path) { forcedPath.store(static_cast<int>(path), std::memory_order_relaxed); }

bool voicePathAvailable(VoicePath path) {
    return static_cast<int>(path) <= static_cast<int>(processorPaths().highest) || path == VoicePath::Automatic;
}

bool voicePathForced() {
    const auto path = static_cast<VoicePath>(forcedPath.load(std::memory_order_relaxed));
    return path != VoicePath::Automatic && voicePathAvailable(path);
}

VoicePath voicePathInUse() {
    const auto path = static_cast<VoicePath>(forcedPath.load(std::memory_order_relaxed));
    if (path == VoicePath::Automatic || !voicePathAvailable(path)) return processorPaths().automatic;
    return path;
}

}  // namespace fennomar
