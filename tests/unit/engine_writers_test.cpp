// Writers of the engine: what takes time is built before editorBusy is raised, one writer
// builds at a time, and a parameter change never waits for another writer.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "instrument_fixture.h"

using namespace fennomar;

namespace {

std::vector<float> table(const float* entries, int32_t n) { return std::vector<float>(entries, entries + n); }

bool waitFor(const std::atomic<uint8_t>& flag) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (flag.load() == 0)
        if (std::chrono::steady_clock::now() > end) return false;
    return true;
}

// With the audio thread inside the engine, a writer raises editorBusy and waits for it. By then
// the new wave A must be built in the spare table, while the sounding one is still untouched.
TEST(Writers, BuildBeforeRaisingTheExclusion) {
    struct Case {
        const char* what;
        void (*change)(Instrument&);
    };
    const Case cases[] = {
        {"program change", [](Instrument& i) { applyProgram(i, 9); }},
        {"Window", [](Instrument& i) { applyParameter(i, 0, 0.9f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestInstrument reference(44100.0f);
        c.change(reference.instrument);
        const std::vector<float> expected = table(reference.engine().waveA, 441);

        TestInstrument t(44100.0f);
        const std::vector<float> sounding = table(t.engine().waveA, 441);
        t.busy.audioBusy = 1;  // the audio thread renders
        auto writer = std::async(std::launch::async, [&] { c.change(t.instrument); });
        ASSERT_TRUE(waitFor(t.busy.editorBusy));
        EXPECT_EQ(table(t.engine().spareWaveA, 441), expected);
        EXPECT_EQ(table(t.engine().waveA, 441), sounding);
        t.busy.audioBusy = 0;  // the audio thread leaves the engine: the commit goes through
        writer.get();
        EXPECT_EQ(table(t.engine().waveA, 441), expected);
        EXPECT_EQ(t.busy.editorBusy.load(), 0);
    }
}

// While another writer builds, parameter changes return at once; that writer applies them,
// the latest value of each, before it lets go.
TEST(Writers, ParameterChangesAreHandedToTheWriterThatBuilds) {
    TestInstrument reference(44100.0f);
    for (uint32_t index : {0u, 1u, 4u}) applyParameter(reference.instrument, index, 0.3f);

    TestInstrument t(44100.0f);
    const int8_t window = t.program().window;
    beginWriting(t.instrument);
    auto other = std::async(std::launch::async, [&] {
        applyParameter(t.instrument, 0, 0.8f);
        for (uint32_t index : {0u, 1u, 4u}) applyParameter(t.instrument, index, 0.3f);
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "waited for the writer";
    EXPECT_EQ(t.program().window, window);
    endWriting(t.instrument);
    EXPECT_EQ(t.program().window, 30);
    EXPECT_EQ(t.program().modulation, 30);
    EXPECT_EQ(t.engine().highPass.frequency, reference.engine().highPass.frequency);
    EXPECT_EQ(t.engine().highPass.b0, reference.engine().highPass.b0);
    EXPECT_EQ(table(t.engine().waveA, 441), table(reference.engine().waveA, 441));
    EXPECT_EQ(t.instrument.postedParams.load(), 0u);
}

}  // namespace
