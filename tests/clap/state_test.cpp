// The state through the host's streams: a round trip into a fresh instance in small pieces,
// and garbage or truncated streams refused without harm.
#include "clap_fixture.h"

namespace {

using fennomar::host::clapNote;
using fennomar::host::clapParam;

std::vector<double> values(fennomar::host::ClapPlugin& plugin) {
    std::vector<double> v;
    for (uint32_t i = 0; i < 7; ++i) v.push_back(plugin.value(i));
    return v;
}

Stereo playNotes(fennomar::host::ClapPlugin& plugin) {
    const std::vector<PhraseEvent> phrase = {midiAt(0, 0x90, 57, 100), midiAt(700, 0x90, 64, 90),
                                             midiAt(3000, 0x80, 57, 0)};
    return playClap(plugin, phrase, 6000, 256, NoteDialect::kClap);
}

TEST(ClapState, RoundTripIntoAFreshInstance) {
    auto first = loadClap();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->activate(48000.0, 1, 256));
    ASSERT_TRUE(first->startProcessing());
    std::vector<float> left(256), right(256);
    // Program 4 with four of its parameters moved, then program 9 moved and current.
    first->process(256, {clapParam(0, 6, 4), clapParam(1, 0, 0.9), clapParam(2, 4, 0.3), clapParam(3, 5, 0.45)},
                   left.data(), right.data());
    first->process(256, {clapParam(0, 6, 9), clapParam(10, 2, 0.1), clapParam(11, 3, 0.95)}, left.data(), right.data());
    first->stopProcessing();
    const std::vector<uint8_t> saved = first->save(7);
    ASSERT_EQ(saved.size(), 16u + 16u * 328u);
    for (size_t piece : {size_t{5}, size_t{1}, saved.size()}) {
        SCOPED_TRACE(piece);
        auto second = loadClap();
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(second->load(saved, piece));
        EXPECT_EQ(values(*second), values(*first));
        EXPECT_EQ(second->save(saved.size()), saved);
        EXPECT_EQ(second->record().rescans, std::vector<uint32_t>{clap::CLAP_PARAM_RESCAN_VALUES});
        // Program 4 keeps its moved values in the bank.
        second->flush({clapParam(0, 6, 4)});
        EXPECT_EQ(second->valueText(0, second->value(0)), "90");
    }
    // A fresh instance given the state plays what the first one plays from the same state.
    auto a = loadClap();
    auto b = loadClap();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->load(saved, 64));
    ASSERT_TRUE(a->activate(48000.0, 1, 256) && a->startProcessing());
    ASSERT_TRUE(b->activate(48000.0, 1, 256) && b->startProcessing());
    ASSERT_TRUE(b->load(saved, 3));  // while active, on main, between blocks
    EXPECT_EQ(firstDifference(playNotes(*a), playNotes(*b)), -1);
}

TEST(ClapState, GarbageAndTruncatedStreamsAreRefused) {
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    plugin->flush({clapParam(0, 6, 3), clapParam(0, 1, 0.6)});
    const std::vector<uint8_t> good = plugin->save(4096);
    ASSERT_FALSE(good.empty());
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> noise(good.size());
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
    const std::vector<std::vector<uint8_t>> refused = {
        {},
        std::vector<uint8_t>(good.begin(), good.begin() + 15),
        std::vector<uint8_t>(good.begin(), good.begin() + 16 + 328),
        std::vector<uint8_t>(good.begin(), good.end() - 1),
        longer,
        noise,
        changed(0, 'X'),    // magic
        changed(4, 2),      // format version
        changed(8, 16),     // current program outside the bank
        changed(12, 0),     // bank size
        changed(16, 0x55),  // the first record's header
    };
    for (size_t k = 0; k < refused.size(); ++k) {
        EXPECT_FALSE(plugin->load(refused[k], 13)) << "case " << k;
        EXPECT_EQ(plugin->save(4096), good) << "case " << k;
    }
    EXPECT_TRUE(plugin->record().rescans.empty());
    EXPECT_TRUE(plugin->load(good, 13));
}

}  // namespace
