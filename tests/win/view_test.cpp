// The editor view that every format but VST 2.4 opens (plugin/editor_view.h), on a PluginCore
// that the test makes itself with the editor window's objects linked into this program: the
// window in a parent, its paints, knob drags as the host's edits, close and reopen, and the
// window class of this program next to the one of the VST 2.4 library in the same process.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "editor_fixture.h"
#include "plugin/editor_view.h"
#include "plugin/plugin_core.h"

namespace wintest {
namespace {

using namespace editortest::gestures;

// Collects the edits in call order. The sink keeps a pointer to this object, so the log must stay
// in place while a core can still report to it.
struct EditLog {
    std::vector<Edit> edits;
    fennomar::EditSink sink() {
        // The lambdas capture nothing; each gets the log back by casting its first argument.
        return {this, [](void* c, int32_t i) { static_cast<EditLog*>(c)->edits.push_back(begin(i)); },
                [](void* c, int32_t i, float v) { static_cast<EditLog*>(c)->edits.push_back(perform(i, v)); },
                [](void* c, int32_t i) { static_cast<EditLog*>(c)->edits.push_back(end(i)); }, nullptr};
    }
};

// A parent window for the view of its own, beside the fixture's host window of the VST 2.4 editor.
HWND viewParentOnce() {
    // Kept across the tests of this process and made again only if it was destroyed. The class may
    // then be registered already; that second registration fails, and the window uses the existing
    // class.
    static HWND window = nullptr;
    if (window == nullptr || !IsWindow(window)) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = "FennomarTestViewParent";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "FennomarTestViewParent", "view parent", WS_POPUP | WS_VISIBLE, 40, 300, 420, 160,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        // Paints the parent now rather than at some later pump.
        UpdateWindow(window);
    }
    return window;
}

std::string classNameOf(HWND window) {
    char name[100] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Drives a core directly, without a plug-in library, while the base fixture still offers its host
// window and a loader for the tests that need both.
class EditorViewWindow : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        parent = viewParentOnce();
        ASSERT_NE(parent, nullptr);
        core = std::make_unique<fennomar::PluginCore>();
        fennomar::initPlugin(*core, 44100.0f, 512);
        fennomar::setPluginSampleRate(*core, 44100.0f);
        fennomar::resumePlugin(*core);
        core->editSink = log.sink();
        view = fennomar::createEditorView(*core);
        ASSERT_NE(view, nullptr);
    }
    // The view goes before the core it was made on. It may still have its window open, and it is
    // null after the two-library test, which destroys it itself.
    void TearDown() override {
        fennomar::destroyEditorView(view);
        fennomar::releasePlugin(*core);
        EditorTest::TearDown();
    }

    // Read from the core, so it names the window opened last on that core, which need not belong
    // to the fixture's view.
    HWND viewWindow() const { return static_cast<HWND>(core->instrument.editorWindow); }
    void openView() {
        ASSERT_TRUE(fennomar::openEditorView(view, parent));
        ASSERT_NE(viewWindow(), nullptr);
        // Windows empties the update region once the paint has validated it, so an empty one means
        // the first paint is done. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(pumpUntil([&] { return !GetUpdateRect(viewWindow(), nullptr, FALSE); })) << "no paint";
    }
    Capture paintedView() {
        InvalidateRect(viewWindow(), nullptr, FALSE);
        pumpUntil([&] { return !GetUpdateRect(viewWindow(), nullptr, FALSE); });
        return captureWindow(viewWindow(), kEditorWidth, kEditorHeight);
    }
    // Knobs 0, 1 and 2 at 0, 0.5 and 1, as setKnobValuesByChunk sets them through a host.
    void setKnobValues() {
        void* data = nullptr;
        ASSERT_EQ(fennomar::copyState(*core, &data, true), static_cast<int32_t>(sizeof(fennomar::ProgramRecord)));
        // Copied out, so the edits below change a local record and not the memory that the core
        // handed over.
        fennomar::ProgramRecord record = *static_cast<fennomar::ProgramRecord*>(data);
        record.window = 0;
        // The record counts from 0 to 100, so 50 puts the knob at 0.5.
        record.modulation = 50;
        record.attack = 100;
        ASSERT_EQ(fennomar::restoreState(*core, &record, sizeof record, true), static_cast<int32_t>(sizeof record));
    }
    void postToView(UINT message, WPARAM wParam, int x, int y) {
        // The WORD casts keep the low 16 bits, so -5 travels as 0xFFFB, which a signed read turns
        // back into -5.
        PostMessageA(viewWindow(), message, wParam, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
        pumpMessages();
    }

    HWND parent = nullptr;
    std::unique_ptr<fennomar::PluginCore> core;
    fennomar::EditorView* view = nullptr;
    EditLog log;
};

TEST_F(EditorViewWindow, OpensInItsParentPaintsClosesAndReopens) {
    int32_t width = 0, height = 0;
    fennomar::editorViewSize(*core, &width, &height);
    EXPECT_EQ(width, kEditorWidth);
    EXPECT_EQ(height, kEditorHeight);
    EXPECT_FALSE(fennomar::openEditorView(view, nullptr));
    // Set once before the first open; the later rounds show that the values outlast a close.
    setKnobValues();
    HWND previous = nullptr;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        openView();
        HWND window = viewWindow();
        EXPECT_NE(window, previous);
        EXPECT_EQ(GetParent(window), parent);
        RECT client;
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, kEditorWidth);
        EXPECT_EQ(client.bottom, kEditorHeight);
        // There is no descriptor for a host to watch here.
        EXPECT_EQ(fennomar::editorViewFd(view), -1);
        fennomar::idleEditorView(view);  // the messages come through the host's loop
        expectRecipePixels(captureWindow(window, kEditorWidth, kEditorHeight));
        // Only the middle round opens twice, so the rounds around it check the plain open and
        // close.
        if (round == 1) {  // an open without a close replaces the window
            openView();
            EXPECT_FALSE(IsWindow(window));
            window = viewWindow();
            expectRecipePixels(paintedView());
        }
        fennomar::closeEditorView(view);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(viewWindow(), nullptr);
        fennomar::closeEditorView(view);  // a repeated close changes nothing
        previous = window;
    }
    // Restoring state, painting, opening and closing must not look like edits by the user.
    EXPECT_TRUE(log.edits.empty());
}

// Two views share one core, which holds a single window handle. Opening the second moves the
// handle to it, and closing the first must leave it there.
TEST_F(EditorViewWindow, ASecondViewOfTheCoreKeepsTheRepaintsWhenTheFirstCloses) {
    openView();
    HWND first = viewWindow();
    fennomar::EditorView* second = fennomar::createEditorView(*core);
    ASSERT_TRUE(fennomar::openEditorView(second, hostWindow));
    HWND secondWindow = viewWindow();
    EXPECT_NE(secondWindow, first);
    fennomar::closeEditorView(view);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(viewWindow(), secondWindow);
    // Destroyed without a close first, which must close the window and clear the handle.
    fennomar::destroyEditorView(second);
    EXPECT_EQ(viewWindow(), nullptr);
}

TEST_F(EditorViewWindow, KnobDragsReachTheHostAsEditsOfTheirParameter) {
    // Turns each step of the shared gestures into the posted message or view call that stands for
    // it on Windows.
    const auto step = [&](const Step& s) {
        switch (s.kind) {
        case Step::press: postToView(WM_LBUTTONDOWN, MK_LBUTTON, s.x, s.y); break;
        case Step::rightPress: postToView(WM_RBUTTONDOWN, MK_RBUTTON, s.x, s.y); break;
        case Step::move: postToView(WM_MOUSEMOVE, MK_LBUTTON, s.x, s.y); break;
        case Step::release: postToView(WM_LBUTTONUP, 0, s.x, s.y); break;
        // Windows tells the window that it lost the capture, as when another window takes it
        // during a drag.
        case Step::loseCapture: ReleaseCapture(); break;
        case Step::close: fennomar::closeEditorView(view); break;
        case Step::reopen: openView(); break;
        }
    };
    // The exchange hands over the edits and empties the log, so each check sees only those made
    // since the last one.
    expectKnobGestures({*core, view, [&] { openView(); }, step, [&] { return std::exchange(log.edits, {}); },
                        [] { ReleaseCapture(); }, true});
}

TEST_F(EditorViewWindow, EachLibraryHasItsOwnWindowClassInOneProcess) {
    // The VST 2.4 library's editor in the host window, this program's view beside it.
    load(FENNOMAR_PLUGIN_PATH);
    // Both editors get the same knob values, so one set of expected pixels serves for both
    // windows.
    setKnobValuesByChunk(*plugin);
    openEditor();
    ASSERT_TRUE(waitForPaints(1));
    setKnobValues();
    openView();

    const HMODULE library = moduleOf(plugin->effect());
    const HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(library, program);
    const std::string effectClass = classNameOf(editor), viewClass = classNameOf(viewWindow());
    char expected[100];
    // The suffix is the module's address in upper-case hex: a program loaded at 0x140000000 gives
    // "_140000000". The long long format holds a 64-bit address whole.
    std::snprintf(expected, sizeof expected, "View_%s_%llX", core->instrument.nameTable[fennomar::kNameEntry],
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(program)));
    EXPECT_EQ(viewClass, expected);
    // Searching back from position 0 can match only there, so this tests the prefix.
    EXPECT_EQ(effectClass.rfind("VST_", 0), 0u) << effectClass;
    // The class records the module that registered it, which shows the ownership independently of
    // the names.
    EXPECT_EQ(reinterpret_cast<HMODULE>(GetClassLongPtrA(viewWindow(), GCLP_HMODULE)), program);
    EXPECT_EQ(reinterpret_cast<HMODULE>(GetClassLongPtrA(editor, GCLP_HMODULE)), library);
    expectRecipePixels(captureWindow(editor, kEditorWidth, kEditorHeight));
    expectRecipePixels(captureWindow(viewWindow(), kEditorWidth, kEditorHeight));

    // The library's class goes with its last editor; the view's window and class stay.
    editor = nullptr;
    // Destroys the effect with its editor still open. The class names were copied into strings
    // earlier, so they can still be looked up afterwards.
    plugin->close();
    plugin.reset();
    WNDCLASSA info;
    EXPECT_FALSE(GetClassInfoA(library, effectClass.c_str(), &info));
    EXPECT_TRUE(GetClassInfoA(program, viewClass.c_str(), &info));
    expectRecipePixels(paintedView());

    // A second view of another core shares the class, which goes with the last view.
    auto second = std::make_unique<fennomar::PluginCore>();
    fennomar::initPlugin(*second, 44100.0f, 512);
    fennomar::EditorView* other = fennomar::createEditorView(*second);
    ASSERT_TRUE(fennomar::openEditorView(other, hostWindow));
    // The same program and plug-in name give the same class name, so the two cores' windows share
    // one registration.
    EXPECT_EQ(classNameOf(static_cast<HWND>(second->instrument.editorWindow)), viewClass);
    fennomar::destroyEditorView(view);
    // Keeps TearDown from destroying the view a second time.
    view = nullptr;
    // The other view's window still uses the class, so it has to stay registered until that view
    // goes too.
    EXPECT_TRUE(GetClassInfoA(program, viewClass.c_str(), &info));
    fennomar::destroyEditorView(other);
    EXPECT_FALSE(GetClassInfoA(program, viewClass.c_str(), &info));
    // Released after its view, in the same order as TearDown.
    fennomar::releasePlugin(*second);
}

}  // namespace
}  // namespace wintest
