// What a host sees of the CLAP file before it plays: the entry, the factory and descriptor,
// the ports and the extensions.
#include <cstring>
#include <thread>

#include "clap_fixture.h"

namespace {

TEST(ClapIdentity, EntryFactoryAndDescriptor) {
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    const clap::clap_plugin_entry* entry = plugin->entry();
    EXPECT_EQ(entry->clap_version.major, 1u);
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory/2"), nullptr);
    // A second init in the same process succeeds and is paired with its own deinit.
    EXPECT_TRUE(entry->init(FENNOMAR_CLAP_PATH));
    // The factory calls below come after this extra deinit, so they also show that it did not tear
    // down what the first init set up.
    entry->deinit();
    const clap::clap_plugin_factory* factory = plugin->factory();
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    // Index 1 is one past the only descriptor and must give null, not a read beyond the end.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    const clap::clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, "qel.fennomar");
    EXPECT_STREQ(d->name, "Fennomar");
    EXPECT_STREQ(d->vendor, "qel");
    EXPECT_STREQ(d->version, "3.0.1");
    std::vector<std::string> features;
    for (const char* const* f = d->features; *f != nullptr; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
    // Compares addresses, not contents: the instance has to point at the factory's own descriptor.
    EXPECT_EQ(plugin->plugin()->desc, d);
}

TEST(ClapIdentity, CreateRefusesUnknownIdsAndOldHosts) {
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    const clap::clap_plugin_factory* factory = plugin->factory();
    // Zero-initialised, so every callback is null and create_plugin has to refuse without calling
    // any of them. The two cases differ in one cause each: first a current version with a wrong
    // id, then the right id with version 0.9.0.
    clap::clap_host host{};
    host.clap_version = clap::CLAP_VERSION;
    host.name = "other";
    host.version = "1";
    EXPECT_EQ(factory->create_plugin(factory, &host, "qel.other"), nullptr);
    host.clap_version = {0, 9, 0};
    EXPECT_EQ(factory->create_plugin(factory, &host, "qel.fennomar"), nullptr);
}

TEST(ClapIdentity, PortsAndExtensions) {
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    const clap::clap_plugin* p = plugin->plugin();
    const auto* audio =
        static_cast<const clap::clap_plugin_audio_ports*>(plugin->extension(clap::CLAP_EXT_AUDIO_PORTS));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->count(p, true), 0u);
    ASSERT_EQ(audio->count(p, false), 1u);
    clap::clap_audio_port_info info;
    ASSERT_TRUE(audio->get(p, 0, false, &info));
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_EQ(info.flags, clap::CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_STREQ(info.port_type, clap::CLAP_PORT_STEREO);
    // With no input port there is no buffer that the output could share in place.
    EXPECT_EQ(info.in_place_pair, clap::CLAP_INVALID_ID);
    // One index past the end on the output side, then index 0 on the input side, which has no
    // ports at all.
    EXPECT_FALSE(audio->get(p, 1, false, &info));
    EXPECT_FALSE(audio->get(p, 0, true, &info));

    const auto* notes = static_cast<const clap::clap_plugin_note_ports*>(plugin->extension(clap::CLAP_EXT_NOTE_PORTS));
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->count(p, true), 1u);
    EXPECT_EQ(notes->count(p, false), 0u);
    clap::clap_note_port_info note;
    ASSERT_TRUE(notes->get(p, 0, true, &note));
    // The supported dialects are a bit mask and must match exactly, while the preferred one is a
    // single bit out of that mask.
    EXPECT_EQ(note.supported_dialects, clap::CLAP_NOTE_DIALECT_CLAP | clap::CLAP_NOTE_DIALECT_MIDI);
    EXPECT_EQ(note.preferred_dialect, clap::CLAP_NOTE_DIALECT_MIDI);

    const auto* latency = static_cast<const clap::clap_plugin_latency*>(plugin->extension(clap::CLAP_EXT_LATENCY));
    const auto* tail = static_cast<const clap::clap_plugin_tail*>(plugin->extension(clap::CLAP_EXT_TAIL));
    const auto* render = static_cast<const clap::clap_plugin_render*>(plugin->extension(clap::CLAP_EXT_RENDER));
    ASSERT_TRUE(latency && tail && render && plugin->params() && plugin->state());
    // Activated before the tail is read because the tail is counted in frames: the 480000 expected
    // below is 10 seconds at 48000 Hz.
    ASSERT_TRUE(plugin->activate(48000.0, 1, 512));
    EXPECT_EQ(latency->get(p), 0u);
    EXPECT_EQ(tail->get(p), 480000u);
    EXPECT_FALSE(render->has_hard_realtime_requirement(p));
    EXPECT_TRUE(render->set(p, clap::CLAP_RENDER_OFFLINE));
    EXPECT_EQ(plugin->extension("clap.note-name"), nullptr);
    EXPECT_EQ(plugin->extension("clap.unknown"), nullptr);
    // The host's thread check saw every main-thread call on the main thread.
    EXPECT_TRUE(plugin->record().logs.empty());
}

// Released notes fall silent within the tail the plug-in reports, in every factory program.
TEST(ClapIdentity, EveryReleaseEndsWithinTheTail) {
    using namespace fennomar::host;
    constexpr uint32_t kBlock = 1024;
    for (int32_t program = 0; program < 16; ++program) {
        SCOPED_TRACE(program);
        // A fresh instance for each program, so no voice or setting of the previous one can reach
        // the measurement.
        auto plugin = loadClap();
        ASSERT_NE(plugin, nullptr);
        // Parameter 6 selects the program and takes its number as a plain value. It goes through
        // flush because the plug-in is not processing yet.
        plugin->flush({clapParam(0, 6, program)});
        ASSERT_TRUE(plugin->activate(22050.0, 1, kBlock));
        ASSERT_TRUE(plugin->startProcessing());
        const auto* tail = static_cast<const clap::clap_plugin_tail*>(plugin->extension(clap::CLAP_EXT_TAIL));
        std::vector<float> left(kBlock), right(kBlock);
        // The bare 0 here, and the 1 in the release below, are the CLAP event types for note on
        // and note off. Keys 40 and 76 sound together.
        plugin->process(kBlock, {clapNote(0, clap::CLAP_EVENT_NOTE_ON, 0, 40, 1.0), clapNote(0, 0, 0, 76, 1.0)},
                        left.data(), right.data());
        // With the block that starts the notes this holds them for 21 * 1024 = 21504 frames, just
        // under a second at 22050 Hz.
        for (int b = 0; b < 20; ++b) plugin->process(kBlock, {}, left.data(), right.data());
        plugin->process(kBlock, {clapNote(0, clap::CLAP_EVENT_NOTE_OFF, 0, 40, 0.0), clapNote(0, 1, 0, 76, 0.0)},
                        left.data(), right.data());
        // The division rounds down, but the block carrying the note offs has already passed, so
        // the last block measured spans the end of the tail. A tail of 220500 frames gives 215
        // blocks, and the last one covers frames 220160 to 221183 after the release.
        const uint32_t blocks = tail->get(plugin->plugin()) / kBlock;
        float last = 0.0f;
        for (uint32_t b = 0; b < blocks; ++b) {
            plugin->process(kBlock, {}, left.data(), right.data());
            // Only the final block is scanned, for the peak of both channels; sound in earlier
            // blocks is allowed.
            if (b + 1 == blocks)
                for (uint32_t i = 0; i < kBlock; ++i) last = std::max({last, std::fabs(left[i]), std::fabs(right[i])});
        }
        // 1e-6 is 120 dB below full scale, so a tiny decaying remainder passes where a test for
        // exact zero would not.
        EXPECT_LT(last, 1e-6f);
    }
}

}  // namespace

namespace {

// A main-thread call that comes on another thread is named in the host's log; the call still
// does its work.
TEST(ClapIdentity, MainThreadCallsOffTheMainThreadAreLogged) {
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    std::vector<uint8_t> saved;
    std::thread other([&] { saved = plugin->save(4096); });
    // The join has to come before saved and the log are read, as the other thread writes them.
    other.join();
    EXPECT_FALSE(saved.empty());
    // An assertion that stops the test, because the next line reads entry 0. Exactly one entry
    // also means that loading the plug-in logged nothing.
    ASSERT_EQ(plugin->record().logs.size(), 1u);
    EXPECT_EQ(plugin->record().logs[0], "called off the main thread: state.save");
}

}  // namespace
