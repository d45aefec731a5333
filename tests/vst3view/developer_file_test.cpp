// The title click in the VST 3 editor: the developer file next to a copy of the bundle's
// library is read by the controller's core, and its record reaches the component through the
// connection (in a message that the host makes or in one of the plug-in's own, directly or
// through the host's proxies), so that the component sounds and saves what the VST 2.4 form
// does with the same record as its current program; the host is told to read the parameter
// values again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "cli/preset_file.h"
#include "host/vst3_host.h"
#include "tests/vst3/vst3_fixture.h"
#include "view_platform.h"

namespace vst3viewtest {
namespace {

using namespace Steinberg;
using fennomar::host::vst3::bundleLibrary;
using fennomar::host::vst3::Vst3Plugin;
using vst3test::Step;
namespace fs = std::filesystem;

constexpr int32_t kBlock = 256;
constexpr int32_t kFrames = 12000;
constexpr int32_t kProgram = 2;
constexpr Vst::ParamID kProgramParamId = 100;
constexpr size_t kRecordSize = sizeof(fennomar::ProgramRecord);
constexpr size_t kVstWHeader = 16;

const std::vector<Step>& phrase() {
    static const std::vector<Step> steps{{Step::Note, 5, 0, 52, 110, 0},
                                         {Step::Note, 301, 0, 59, 70, 0},
                                         {Step::Note, 6001, 0, 52, 0, 0},
                                         {Step::Note, 6003, 0, 64, 127, 0}};
    return steps;
}

// The bank chunk and current program that the component's state holds.
fennomar::preset::PresetFile stateOf(Vst3Plugin& plugin) {
    const std::vector<uint8_t> state = plugin.getState();
    fennomar::preset::PresetFile file;
    std::string error;
    EXPECT_GT(state.size(), kVstWHeader);
    if (state.size() > kVstWHeader) {
        EXPECT_TRUE(fennomar::preset::decode(state.data() + kVstWHeader, state.size() - kVstWHeader, file, error))
            << error;
    }
    return file;
}

// How the host carries the message: who makes it, and whether the host's proxies connect the
// two halves.
struct Carriage {
    bool hostMakesMessages;
    bool proxied;
    const char* name;
};

class Vst3DeveloperFile : public ::testing::TestWithParam<Carriage> {
protected:
    void SetUp() override {
        std::string why;
        host = makeHostWindow(why);
        ASSERT_TRUE(host) << why;
        folder = fs::temp_directory_path() / ("fennomar-vst3-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        const fs::path bundle = folder / "Fennomar.vst3";
        fs::copy(FENNOMAR_VST3_BUNDLE, bundle, fs::copy_options::recursive);
        const fs::path library = bundleLibrary(bundle.string());
        ASSERT_TRUE(fs::exists(library)) << library;
        editortest::writeTextFile((library.parent_path() / "debug.txt").string(), editortest::kDeveloperFile);
        std::string error;
        plugin = Vst3Plugin::load(bundle.string(), error, GetParam().proxied);
        ASSERT_TRUE(plugin) << error;
        plugin->application().makesMessages = GetParam().hostMakesMessages;
        ASSERT_TRUE(plugin->start(44100.0, kBlock));
        // Program 2, as a host selects it: the component in a block, the controller told.
        std::vector<float> left(kBlock), right(kBlock);
        plugin->process(left.data(), right.data(), kBlock, {}, {{0, kProgramParamId, kProgram / 15.0}});
        plugin->controller()->setParamNormalized(kProgramParamId, kProgram / 15.0);
        view = plugin->controller()->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        if (view != nullptr) {
            view->removed();
            view->release();
        }
        plugin.reset();
        host.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Opens the editor and clicks its title; answers whether the host heard of it within waitMs.
    bool clickTitle(int waitMs = 5000) {
        EXPECT_EQ(view->setFrame(&host->frame), kResultOk);
        EXPECT_EQ(view->attached(host->parent(), host->platformType()), kResultOk);
        uintptr_t window = 0;
        EXPECT_TRUE(host->pumpUntil([&] {
            window = host->child();
            return window != 0 && host->capture(window).at(1, 1) == editortest::kBackground;
        })) << "no window, or no paint";
        auto& records = plugin->handler().records;
        records.clear();
        host->drag(window, editortest::kTitleX, editortest::kTitleY, 0);
        return host->pumpUntil([&] { return !records.empty(); }, waitMs);
    }

    fs::path folder;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<Vst3Plugin> plugin;
    IPlugView* view = nullptr;
};

TEST_P(Vst3DeveloperFile, TheTitleClickIsHeardAndSavedAsTheVst2FormsRecord) {
    ASSERT_TRUE(clickTitle()) << "the host heard nothing of the click";
    const auto& records = plugin->handler().records;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 'r');
    EXPECT_EQ(records[0].value, Vst::kParamValuesChanged);
    EXPECT_EQ(plugin->application().messagesMade, GetParam().hostMakesMessages ? 1 : 0);
    EXPECT_EQ(plugin->toComponent().passed, GetParam().proxied ? 1 : 0);

    // The component's state: program 2 holds the file's values.
    const fennomar::preset::PresetFile state = stateOf(*plugin);
    EXPECT_EQ(state.currentProgram, kProgram);
    ASSERT_EQ(state.chunk.size(), 16 * kRecordSize);
    fennomar::ProgramRecord record;
    std::memcpy(&record, state.chunk.data() + kProgram * kRecordSize, kRecordSize);
    EXPECT_EQ(record.lfoRate, 7);
    EXPECT_EQ(record.lfoDepth, -20);
    EXPECT_EQ(record.bandFreq, 2500.0f);
    EXPECT_EQ(record.levelDelayTime, 12);
    EXPECT_EQ(record.lpfFreq, 9000.0f);
    EXPECT_STREQ(record.name, "A.Guitar 3");
    // The host's controls read the record's values from the controller.
    EXPECT_NEAR(plugin->controller()->getParamNormalized(0), 0.40, 1e-6);
    EXPECT_NEAR(plugin->controller()->getParamNormalized(1), 0.60, 1e-6);

    // The VST 2.4 form on program 2, after the same block, given the record as a preset chunk.
    auto vst2 = vst3test::loadVst2();
    ASSERT_TRUE(vst2);
    vst2->start(44100.0f, kBlock);
    vst2->setProgram(kProgram);
    fennomar::host::AudioBuffers buffers(2, kBlock);
    vst2->process(buffers, kBlock);
    auto untouched = vst3test::loadVst2();  // the same without the record
    ASSERT_TRUE(untouched);
    untouched->start(44100.0f, kBlock);
    untouched->setProgram(kProgram);
    untouched->process(buffers, kBlock);
    ASSERT_NE(vst2->setChunk(&record, kRecordSize, true), 0);
    EXPECT_EQ(vst2->getChunk(false), state.chunk);
    for (int32 i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(plugin->controller()->getParamNormalized(i)), vst2->getParameter(i)) << i;

    const vst3test::Rendered heard = vst3test::renderVst3(*plugin, phrase(), kFrames, kBlock);
    const vst3test::Rendered expected = vst3test::renderVst2(*vst2, phrase(), kFrames, kBlock);
    EXPECT_EQ(vst3test::firstDifference(heard, expected), -1);
    EXPECT_NE(vst3test::firstDifference(heard, vst3test::renderVst2(*untouched, phrase(), kFrames, kBlock)), -1)
        << "the record changed nothing that is heard";
}

// Without a developer file the click changes nothing and sends nothing.
TEST_P(Vst3DeveloperFile, WithoutAFileTheClickSendsNothing) {
    fs::remove(fs::path(bundleLibrary((folder / "Fennomar.vst3").string())).parent_path() / "debug.txt");
    const std::vector<uint8_t> before = plugin->getState();
    EXPECT_FALSE(clickTitle(500));
    EXPECT_EQ(plugin->application().messagesMade, 0);
    EXPECT_EQ(plugin->toComponent().passed, 0);
    EXPECT_EQ(plugin->getState(), before);
}

INSTANTIATE_TEST_SUITE_P(Messages, Vst3DeveloperFile,
                         ::testing::Values(Carriage{true, false, "MadeByTheHost"},
                                           Carriage{false, false, "MadeByThePlugin"},
                                           Carriage{true, true, "MadeByTheHostThroughItsProxies"},
                                           Carriage{false, true, "MadeByThePluginThroughTheHostsProxies"}),
                         [](const ::testing::TestParamInfo<Carriage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vst3viewtest
