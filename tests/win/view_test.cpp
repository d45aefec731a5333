// The editor view that every format but VST 2.4 opens (plugin/editor_view.h), on a PluginCore
// that the test makes itself with the editor window's objects linked into this program: the
// window in a parent, its paints, knob drags as the host's edits, close and reopen, and the
// window class of this program next to the one of the VST 2.4 library in the same process.
#include <cstdio>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "plugin/editor_view.h"
#include "plugin/plugin_core.h"

namespace wintest {
namespace {

// What the view told the host, in order.
struct Edit {
    char kind;  // 'b'egin, 'p'erform, 'e'nd
    int32_t index;
    float value;  // perform only
    bool operator==(const Edit& o) const { return kind == o.kind && index == o.index && value == o.value; }
};
std::ostream& operator<<(std::ostream& out, const Edit& e) {
    out << e.kind << e.index;
    if (e.kind == 'p') out << "=" << e.value;
    return out;
}
Edit begin(int32_t index) { return {'b', index, 0.0f}; }
Edit perform(int32_t index, float value) { return {'p', index, value}; }
Edit end(int32_t index) { return {'e', index, 0.0f}; }

struct EditLog {
    std::vector<Edit> edits;
    fennomar::EditSink sink() {
        return {this, [](void* c, int32_t i) { static_cast<EditLog*>(c)->edits.push_back(begin(i)); },
                [](void* c, int32_t i, float v) { static_cast<EditLog*>(c)->edits.push_back(perform(i, v)); },
                [](void* c, int32_t i) { static_cast<EditLog*>(c)->edits.push_back(end(i)); }, nullptr};
    }
};

// A parent window for the view of its own, beside the fixture's host window of the VST 2.4 editor.
HWND viewParentOnce() {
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
        UpdateWindow(window);
    }
    return window;
}

std::string classNameOf(HWND window) {
    char name[100] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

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
    void TearDown() override {
        fennomar::destroyEditorView(view);
        fennomar::releasePlugin(*core);
        EditorTest::TearDown();
    }

    HWND viewWindow() const { return static_cast<HWND>(core->instrument.editorWindow); }
    void openView() {
        ASSERT_TRUE(fennomar::openEditorView(view, parent));
        ASSERT_NE(viewWindow(), nullptr);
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
        fennomar::ProgramRecord record = *static_cast<fennomar::ProgramRecord*>(data);
        record.window = 0;
        record.modulation = 50;
        record.attack = 100;
        ASSERT_EQ(fennomar::restoreState(*core, &record, sizeof record, true), static_cast<int32_t>(sizeof record));
    }
    void postToView(UINT message, WPARAM wParam, int x, int y) {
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
        EXPECT_EQ(fennomar::editorViewFd(view), -1);
        fennomar::idleEditorView(view);  // the messages come through the host's loop
        expectRecipePixels(captureWindow(window, kEditorWidth, kEditorHeight));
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
    EXPECT_TRUE(log.edits.empty());
}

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
    fennomar::destroyEditorView(second);
    EXPECT_EQ(viewWindow(), nullptr);
}

// Pointer steps on the "Window" knob (kKnobX, kKnobY) and the title, with closes in between.
struct Step {
    enum Kind { press, rightPress, move, release, loseCapture, close, reopen } kind;
    int x = 0, y = 0;
};
struct GestureCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Edit> edits;  // from "Window" at 0.25
    float window;             // "Window" afterwards
};
constexpr int kModulationX = 64 + 28;  // centre of the "Modulation" knob
const GestureCase kGestureCases[] = {
    {"a drag is one edit",
     {{Step::press, kKnobX, kKnobY},
      {Step::move, kKnobX + 20, kKnobY},
      {Step::move, kKnobX + 100, kKnobY},
      {Step::release, kKnobX + 100, kKnobY}},
     {begin(0), perform(0, 0.35f), perform(0, 0.75f), end(0)},
     0.75f},
    {"a press alone is an edit without a value",
     {{Step::press, kKnobX, kKnobY}, {Step::release, kKnobX, kKnobY}},
     {begin(0), end(0)},
     0.25f},
    {"the title is no parameter", {{Step::press, kTitleX, kTitleY}, {Step::release, kTitleX, kTitleY}}, {}, 0.25f},
    {"the focus re-applied at the next press is an edit of its own",
     {{Step::press, kKnobX, kKnobY},
      {Step::release, kKnobX, kKnobY},
      {Step::press, kKnobX, kKnobY},
      {Step::move, kKnobX, kKnobY - 100},
      {Step::release, kKnobX, kKnobY - 100},
      {Step::press, kEmptyX, kEmptyY},
      {Step::release, kEmptyX, kEmptyY}},
     {begin(0), end(0), begin(0), perform(0, 0.25f), end(0), begin(0), perform(0, 0.75f), end(0), begin(0),
      perform(0, 0.75f), end(0)},
     0.75f},
    {"a press without the last release ends that edit first",
     {{Step::press, kKnobX, kKnobY},
      {Step::move, kKnobX + 100, kKnobY},
      {Step::rightPress, kModulationX, kKnobY},
      {Step::release, kModulationX, kKnobY}},
     {begin(0), perform(0, 0.75f), end(0), begin(0), perform(0, 0.75f), end(0), begin(1), end(1)},
     0.75f},
    {"losing the mouse capture ends the edit",
     {{Step::press, kKnobX, kKnobY}, {Step::move, kKnobX + 100, kKnobY}, {Step::loseCapture}},
     {begin(0), perform(0, 0.75f), end(0)},
     0.75f},
    {"a close ends the edit, a drag that outlives it begins a new one",
     {{Step::press, kKnobX, kKnobY},
      {Step::move, kKnobX + 100, kKnobY},
      {Step::close},
      {Step::reopen},
      {Step::move, kKnobX + 120, kKnobY},
      {Step::release, kKnobX + 120, kKnobY}},
     {begin(0), perform(0, 0.75f), end(0), begin(0), perform(0, 0.85f), end(0)},
     0.85f},
};

TEST_F(EditorViewWindow, KnobDragsReachTheHostAsEditsOfTheirParameter) {
    for (const GestureCase& c : kGestureCases) {
        SCOPED_TRACE(c.name);
        fennomar::destroyEditorView(view);  // a fresh view: no focus or drag left over
        view = fennomar::createEditorView(*core);
        ASSERT_NE(view, nullptr);
        fennomar::setParam(*core, 0, 0.25f);
        openView();
        log.edits.clear();
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::press: postToView(WM_LBUTTONDOWN, MK_LBUTTON, s.x, s.y); break;
            case Step::rightPress: postToView(WM_RBUTTONDOWN, MK_RBUTTON, s.x, s.y); break;
            case Step::move: postToView(WM_MOUSEMOVE, MK_LBUTTON, s.x, s.y); break;
            case Step::release: postToView(WM_LBUTTONUP, 0, s.x, s.y); break;
            case Step::loseCapture: ReleaseCapture(); break;
            case Step::close: fennomar::closeEditorView(view); break;
            case Step::reopen: openView(); break;
            }
        }
        EXPECT_EQ(log.edits, c.edits);
        EXPECT_NEAR(fennomar::paramValue(*core, 0, nullptr), c.window, 1e-6f);  // as the host reads it back
        ReleaseCapture();
    }
}

TEST_F(EditorViewWindow, EachLibraryHasItsOwnWindowClassInOneProcess) {
    // The VST 2.4 library's editor in the host window, this program's view beside it.
    load(FENNOMAR_PLUGIN_PATH);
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
    std::snprintf(expected, sizeof expected, "View_%s_%llX", core->instrument.nameTable[fennomar::kNameEntry],
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(program)));
    EXPECT_EQ(viewClass, expected);
    EXPECT_EQ(effectClass.rfind("VST_", 0), 0u) << effectClass;
    EXPECT_EQ(reinterpret_cast<HMODULE>(GetClassLongPtrA(viewWindow(), GCLP_HMODULE)), program);
    EXPECT_EQ(reinterpret_cast<HMODULE>(GetClassLongPtrA(editor, GCLP_HMODULE)), library);
    expectRecipePixels(captureWindow(editor, kEditorWidth, kEditorHeight));
    expectRecipePixels(captureWindow(viewWindow(), kEditorWidth, kEditorHeight));

    // The library's class goes with its last editor; the view's window and class stay.
    editor = nullptr;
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
    EXPECT_EQ(classNameOf(static_cast<HWND>(second->instrument.editorWindow)), viewClass);
    fennomar::destroyEditorView(view);
    view = nullptr;
    EXPECT_TRUE(GetClassInfoA(program, viewClass.c_str(), &info));
    fennomar::destroyEditorView(other);
    EXPECT_FALSE(GetClassInfoA(program, viewClass.c_str(), &info));
    fennomar::releasePlugin(*second);
}

}  // namespace
}  // namespace wintest
