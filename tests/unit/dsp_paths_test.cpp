// The processor's path record: the automatic choice by vendor and family (measured where the
// rule does not know the processor), the limit, and forcing a path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dsp/processor_path.h"
#include "path_fixture.h"

using namespace fennomar;

namespace {

// Counts the calls of the stub below. The choice test sets it to zero before each case, so it
// reads 1 afterwards if choosePath had to measure and 0 if its rule decided alone.
int measured = 0;
// Stands in for a real timing run, so the result does not depend on the machine's speed. It
// ignores the limit it is given, so a case that expects measuring must allow AVX2.
VoicePath measureGivesAvx2(VoicePath) {
    ++measured;
    return VoicePath::Avx2;
}

}  // namespace

TEST(ProcessorPath, AutomaticChoiceByFeaturesVendorAndFamily) {
    struct Case {
        const char* what;
        ProcessorFeatures features;
        VoicePath highest, expected;
        // The path alone cannot show how it was reached: AMD families 21 and 23 both expect AVX2,
        // but only family 21 may call the measurement.
        bool measures;
    };
    const Case cases[] = {
        {"no AVX2", {false, false, Vendor::Intel, 6, 0x2A}, VoicePath::Baseline, VoicePath::Baseline, false},
        {"AVX-512", {true, true, Vendor::Amd, 25, 0x61}, VoicePath::Avx512, VoicePath::Avx512, false},
        {"AVX-512 above the limit",
         {true, true, Vendor::Amd, 25, 0x61},
         VoicePath::Baseline,
         VoicePath::Baseline,
         false},
        // The AVX2 forms never gather, so the processors that run gathers as microcode (AMD
        // family 23, 25 before AVX-512) take AVX2 too; AMD's earlier AVX2 cores are measured.
        {"AMD family 23", {true, false, Vendor::Amd, 23, 49}, VoicePath::Avx2, VoicePath::Avx2, false},
        {"AMD family 25 without AVX-512",
         {true, false, Vendor::Amd, 25, 0x21},
         VoicePath::Avx2,
         VoicePath::Avx2,
         false},
        {"AMD family 21", {true, false, Vendor::Amd, 21, 0x60}, VoicePath::Avx2, VoicePath::Avx2, true},
        {"Intel", {true, false, Vendor::Intel, 6, 0x9E}, VoicePath::Avx2, VoicePath::Avx2, false},
        {"Intel's first AVX2 cores", {true, false, Vendor::Intel, 6, 0x3C}, VoicePath::Avx2, VoicePath::Avx2, false},
        {"another vendor", {true, false, Vendor::Other, 7, 0x3B}, VoicePath::Avx2, VoicePath::Avx2, true},
        {"AVX-512 limited to AVX2", {true, true, Vendor::Amd, 25, 0x61}, VoicePath::Avx2, VoicePath::Avx2, false},
    };
    for (const Case& c : cases) {
        measured = 0;
        const char* reason = nullptr;
        EXPECT_EQ(choosePath(c.features, c.highest, &reason, measureGivesAvx2), c.expected) << c.what;
        EXPECT_EQ(measured, c.measures ? 1 : 0) << c.what;
        // Fatal, because strlen below would read through a null pointer.
        ASSERT_NE(reason, nullptr);
        EXPECT_GT(std::strlen(reason), 0u) << c.what;
    }
}

TEST(ProcessorPath, RecordAgreesWithTheProcessorAndTheLimit) {
    const ProcessorPaths& p = processorPaths();
    EXPECT_EQ(p.features.avx2, __builtin_cpu_supports("avx2") != 0);
    const char* limit = std::getenv("FENNOMAR_PATH_LIMIT");
    const VoicePath top = p.features.avx512 ? VoicePath::Avx512
                          : p.features.avx2 ? VoicePath::Avx2
                                            : VoicePath::Baseline;
    // The limit can only lower the path. With "avx2" on a processor whose top is Baseline, the
    // expectation stays Baseline, which is why that branch also asks for top to be Avx512. Any
    // other text leaves top as it is.
    EXPECT_EQ(p.highest, limit != nullptr && std::strcmp(limit, "baseline") == 0 ? VoicePath::Baseline
                         : limit != nullptr && std::strcmp(limit, "avx2") == 0 && top == VoicePath::Avx512
                             ? VoicePath::Avx2
                             : top);
    // These comparisons, like those below, rely on the enumerators rising from Baseline through
    // Avx2 to Avx512.
    EXPECT_LE(static_cast<int>(p.automatic), static_cast<int>(p.highest));
    EXPECT_GE(static_cast<int>(p.automatic), static_cast<int>(VoicePath::Baseline));
    // The measurement keeps to the paths allowed.
    for (VoicePath highest : {VoicePath::Baseline, p.highest}) {
        // With Baseline as the limit the two bounds meet, so Baseline is the only answer accepted.
        const VoicePath fastest = measurePaths(highest);
        EXPECT_GE(static_cast<int>(fastest), static_cast<int>(VoicePath::Baseline));
        EXPECT_LE(static_cast<int>(fastest), static_cast<int>(highest));
    }
    // The forced path is shared by the whole process, so it is handed back as automatic for the
    // tests that follow.
    forceVoicePath(VoicePath::Automatic);
}

TEST(ProcessorPath, ForcingAPathTheProcessorLacksKeepsTheAutomaticChoice) {
    const ProcessorPaths& p = processorPaths();
    for (VoicePath path : {VoicePath::Scalar, VoicePath::Baseline, VoicePath::Avx2, VoicePath::Avx512}) {
        forceVoicePath(path);
        // If the highest path is Avx2, the Avx512 pass comes right after Avx2 was forced. The
        // refused request must then give the automatic choice with nothing forced, not leave the
        // earlier forcing in place.
        const bool available = static_cast<int>(path) <= static_cast<int>(p.highest);
        EXPECT_EQ(voicePathAvailable(path), available) << pathName(path);
        EXPECT_EQ(voicePathInUse(), available ? path : p.automatic) << pathName(path);
        EXPECT_EQ(voicePathForced(), available) << pathName(path);
    }
    forceVoicePath(VoicePath::Automatic);
    EXPECT_EQ(voicePathInUse(), p.automatic);
    EXPECT_FALSE(voicePathForced());
}
