// The editor opened, painted and turned while the host automates every parameter from its
// audio thread (setParameter between blocks, as hosts do): the control list exists before
// the first open, and a host change only sets flags that the view's thread reads. Part of the
// ThreadSanitizer run, where any race report fails it.
#include <atomic>
#include <thread>

#include "editor_host.h"

namespace x11test {
namespace {

class ConcurrencyEditor : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        load(FENNOMAR_PLUGIN_PATH);
    }
};

TEST_F(ConcurrencyEditor, TheFirstOpenWhileTheAudioThreadAutomates) {
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        fennomar::host::AudioBuffers out(2, 64);
        plugin->sendMidi({{0, 0x90, 60, 100}});
        for (int i = 0; !stop; ++i) {
            plugin->setParameter(i % 6, static_cast<float>(i % 100) / 100.0f);
            plugin->process(out, 64);
            ++blocks;
        }
    });
    for (int round = 0; round < 3; ++round) {
        openEditor();
        ASSERT_TRUE(waitForFirstPaint());
        press(kKnobX, kKnobY);
        move(kKnobX + 40, kKnobY);
        release(kKnobX + 40, kKnobY);
        plugin->setProgram(round);
        const int seen = blocks.load();
        EXPECT_TRUE(waitUntil([&] { return blocks.load() > seen + 20; }));
        EXPECT_TRUE(repaint());
        closeEditor();
    }
    stop = true;
    audio.join();
    EXPECT_EQ(object().core.busy.editorBusy.load(), 0);
}

}  // namespace
}  // namespace x11test
