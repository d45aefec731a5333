// The LV2 UI library as a Linux host loads it: instantiated with a parent window, its knob
// drags arriving as port writes on the host's thread, port events moving the knobs, closing
// and reopening, with and without instance access (the DSP library's instance through lilv).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "editor_host.h"
#include "host/lv2_host.h"
#include "host/lv2_ui_host.h"
#include "lv2/lv2_instance.h"
#include "lv2/ports.h"

namespace x11test {
namespace {

using fennomar::host::UiCall;

class Lv2Ui : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        std::string error;
        ui = fennomar::host::Lv2Ui::load(FENNOMAR_LV2_UI_PATH, error);
        ASSERT_NE(ui, nullptr) << error;
        idleHook = [this] { ui->idle(); };
    }
    void TearDown() override {
        ui.reset();
        editor = 0;
        if (instance) fennomar::releasePlugin(instance->core);
        EditorTest::TearDown();
    }
    // Instantiates the UI in the host window and waits for its first paint.
    void open(const fennomar::host::UiFeatures& features = {}) {
        ASSERT_TRUE(ui->instantiate(fennomar::kLv2Uri, hostWindow->window(), features));
        ASSERT_NO_FATAL_FAILURE(findEditor());
        ASSERT_EQ(ui->widget(), editor);
        ASSERT_TRUE(waitUntil([&] { return capture().at(1, 1) == kBackground; }));
    }
    void close() {
        ui->cleanup();
        editor = 0;
    }
    // Values of parameter port `port` written since the last take, all on the host's thread.
    std::vector<UiCall> calls() {
        std::vector<UiCall> taken = ui->takeCalls();
        for (const UiCall& call : taken) EXPECT_TRUE(call.onHostThread) << call.kind << " " << call.port;
        return taken;
    }
    void makeInstance() {
        instance = std::make_unique<fennomar::Lv2Instance>();
        fennomar::initPlugin(instance->core, 44100.0f, 512);
    }

    std::unique_ptr<fennomar::host::Lv2Ui> ui;
    std::unique_ptr<fennomar::Lv2Instance> instance;
};

constexpr uint32_t kWindowPort = fennomar::kLv2FirstParam, kModulationPort = fennomar::kLv2FirstParam + 1;

TEST_F(Lv2Ui, OpensAsAChildOfTheParentAtTheEditorsSize) {
    EXPECT_STREQ(ui->uri(), fennomar::kLv2UiUri);
    EXPECT_FALSE(ui->instantiate(fennomar::kLv2Uri, 0, {})) << "ui:parent is required";
    EXPECT_FALSE(ui->instantiate("urn:another", hostWindow->window(), {}));
    open();
    EXPECT_EQ(ui->resizedWidth, kEditorWidth);
    EXPECT_EQ(ui->resizedHeight, kEditorHeight);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, editor, &attributes));
    EXPECT_EQ(attributes.width, kEditorWidth);
    EXPECT_EQ(attributes.height, kEditorHeight);
    EXPECT_EQ(attributes.map_state, IsViewable);
}

// Without instance access the UI shows a model of its own, fed by port events.
TEST_F(Lv2Ui, PortEventsMoveTheKnobsWithinAFrame) {
    open();
    ui->portEvent(kModulationPort, 90.0f);
    EXPECT_TRUE(waitUntil([&] { return onArc(capture(), 64, -10.0) == kBlueInk; }, 2000));
    ui->portEvent(kModulationPort, 50.0f);
    EXPECT_TRUE(waitUntil([&] { return onArc(capture(), 64, -10.0) == kTrack; }, 2000));
    EXPECT_EQ(onArc(capture(), 64, 180.0), kBlueInk);
    ui->portEvent(kModulationPort, 0.0f);  // no value arc: the track alone
    EXPECT_TRUE(waitUntil([&] { return onArc(capture(), 64, 180.0) == kTrack; }, 2000));
    EXPECT_TRUE(calls().empty()) << "port events are not edits";
}

TEST_F(Lv2Ui, AKnobDragArrivesAsPortWritesWithinOneTouch) {
    open();
    ui->portEvent(kWindowPort, 25.0f);
    press(kKnobX, kKnobY);
    move(kKnobX + 50, kKnobY);
    ui->portEvent(kWindowPort, 40.0f);  // a host's late echo of the drag: passed over
    move(kKnobX + 100, kKnobY);
    release(kKnobX + 100, kKnobY);
    ui->idle();
    const std::vector<UiCall> c = calls();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].kind, 't');
    EXPECT_EQ(c[0].value, 1.0f);
    EXPECT_EQ(c[1].kind, 'w');
    EXPECT_EQ(c[1].value, 50.0f);  // in the port's unit
    EXPECT_EQ(c[2].kind, 'w');
    EXPECT_EQ(c[2].value, 75.0f);
    EXPECT_EQ(c[3].kind, 't');
    EXPECT_EQ(c[3].value, 0.0f);
    for (const UiCall& call : c) EXPECT_EQ(call.port, kWindowPort);
}

// A host that drives the UI only through idle calls now and then: the view's own thread takes
// the pointer meanwhile, and its edits reach the host at the next idle call, on its thread.
TEST_F(Lv2Ui, EditsOfTheViewsOwnThreadWaitForTheHostsThread) {
    open();
    idleHook = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the host's idle lease ends
    ui->portEvent(kWindowPort, 25.0f);
    press(kKnobX, kKnobY);
    move(kKnobX, kKnobY - 50);
    release(kKnobX, kKnobY);
    EXPECT_TRUE(ui->takeCalls().empty());
    ui->idle();
    const std::vector<UiCall> c = calls();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[1].value, 50.0f);
}

TEST_F(Lv2Ui, ClosingAndReopeningLeavesNothingBehind) {
    open();
    close();
    const Holdings baseline = holdings();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        open();
        ui->portEvent(kModulationPort, 90.0f);
        EXPECT_TRUE(waitUntil([&] { return onArc(capture(), 64, -10.0) == kBlueInk; }, 2000));
        close();
        EXPECT_TRUE(waitUntil([&] { return holdings() == baseline; }, 2000)) << holdings() << " against " << baseline;
    }
}

// With instance access (the DSP library instantiated through lilv, its handle the instance
// record) the UI shows and edits the instance's own core: a drag changes it at once and is
// written to the port as well; what run takes from the ports is shown without a port event,
// and port events leave the instance alone; the instance gets its edit sink back at the close.
TEST_F(Lv2Ui, WithInstanceAccessTheInstanceIsShownAndEdited) {
    setenv("LV2_PATH", FENNOMAR_LV2_PATH, 1);
    fennomar::host::Lv2World world;
    std::string error;
    auto dsp = fennomar::host::Lv2Plugin::load(world, fennomar::kLv2Uri, 44100.0, 256, error);
    ASSERT_NE(dsp, nullptr) << error;
    dsp->activate();
    fennomar::host::AudioBuffers out(2, 256);
    dsp->process(out, 256);
    auto* handle = static_cast<fennomar::Lv2Instance*>(lilv_instance_get_handle(dsp->instance()));
    fennomar::PluginCore& core = handle->core;
    dsp->setControl(kWindowPort, 25.0f);
    dsp->process(out, 256);
    open({handle, true, false});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(core.instrument.editorWindow), editor);

    press(kKnobX, kKnobY);
    move(kKnobX + 100, kKnobY);
    release(kKnobX + 100, kKnobY);
    EXPECT_NEAR(fennomar::paramValue(core, 0, nullptr), 0.75f, 1e-6f);
    ui->idle();
    const std::vector<UiCall> c = calls();
    ASSERT_EQ(c.size(), 1u) << "no touch offered: the value alone";
    EXPECT_EQ(c[0].value, 75.0f);
    dsp->setControl(c[0].port, c[0].value);  // the host passes the write to the port
    dsp->process(out, 256);
    EXPECT_NEAR(fennomar::paramValue(core, 0, nullptr), 0.75f, 1e-6f);

    dsp->setControl(kModulationPort, 90.0f);  // e.g. the host's automation
    std::thread audio([&] { dsp->process(out, 256); });
    audio.join();
    EXPECT_TRUE(waitUntil([&] { return onArc(capture(), 64, -10.0) == kBlueInk; }, 2000));

    ui->portEvent(kWindowPort, 10.0f);
    ui->portEvent(fennomar::kLv2Program, 3.0f);
    EXPECT_NEAR(fennomar::paramValue(core, 0, nullptr), 0.75f, 1e-6f);
    EXPECT_EQ(fennomar::currentProgram(core), 0);
    close();
    EXPECT_EQ(core.editSink.performEdit, nullptr);
    EXPECT_EQ(core.instrument.editorWindow, nullptr);
    dsp->deactivate();
}

// The title click reads the developer file next to the library that the instance's core names
// (the DSP library in the bundle), into the instance's current program.
TEST_F(Lv2Ui, WithInstanceAccessTheTitleLoadsTheFileNextToTheInstancesLibrary) {
    makeInstance();
    char pattern[] = "/tmp/fennomar-bundle-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::string library = folder + "/fennomar.so";
    instance->core.instrument.modulePath = library.data();
    fennomar::selectProgram(instance->core, 2);
    writeTextFile(folder + "/debug.txt", kDeveloperFile);
    open({instance.get(), true, true});
    press(kTitleX, kTitleY);
    release(kTitleX, kTitleY);
    EXPECT_NEAR(fennomar::paramValue(instance->core, 0, nullptr), 0.40f, 1e-6f);
    EXPECT_NEAR(fennomar::paramValue(instance->core, 1, nullptr), 0.60f, 1e-6f);
    EXPECT_EQ(fennomar::currentProgram(instance->core), 2);
    close();
    instance->core.instrument.modulePath = fennomar::processModulePath();
    std::remove((folder + "/debug.txt").c_str());
    rmdir(folder.c_str());
}

}  // namespace
}  // namespace x11test
