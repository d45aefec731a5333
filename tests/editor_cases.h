// What both editors (Win32 GDI and X11 cairo) must show and do, as tables and helpers that the
// window tests of each platform share. Each platform brings only its harness: how it opens the
// editor, sends presses, moves and releases, and reads back the window's pixels. Plain C++ and
// GoogleTest only: the Windows tests are built with MinGW.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/vst_host.h"
#include "plugin/editor_view.h"
#include "plugin/plugin_core.h"
#include "program/program_record.h"
#include "shell/qel_vst.h"

namespace editortest {

// ---- Pixels -------------------------------------------------------------------------------

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The window's pixels as a platform read them back.
struct Capture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top-down
    // (-1, -1, -1) outside the window.
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        const uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
};

inline constexpr int kEditorWidth = 364, kEditorHeight = 104;

inline const Rgb kBackground{136, 136, 136};
inline const Rgb kOutline{85, 85, 85};
inline const Rgb kLabelFace{187, 187, 187};
inline const Rgb kTrack{85, 85, 85};
inline const Rgb kBlueInk{8, 8, 85};            // knob 1's accent
inline const Rgb kBlueBody{85, 85, 255};        // knob 1's body
inline const Rgb kGreenInk{8, 68, 8};           // knob 2's accent
inline const Rgb kGreenPointer{110, 221, 221};  // knob 2's pointer: its face x 1.3

// A point on a knob's arc (radius 24, the middle of the 6-pixel pen), at degrees measured
// counter-clockwise from the right.
inline Rgb onArc(const Capture& c, int knobLeft, double degrees) {
    const double a = degrees * 3.14159265358979 / 180.0;
    const int x = knobLeft + 28 + static_cast<int>(std::lround(24.0 * std::cos(a)));
    const int y = 24 + 28 - static_cast<int>(std::lround(24.0 * std::sin(a)));
    return c.at(x, y);
}

struct PixelCase {
    const char* what;
    int x, y;
    Rgb colour;
};
// Background with its outline; the title (4, 2, 236 x 20), heading and a caption: face inside,
// outline on the edges.
inline const PixelCase kShapePixels[] = {
    {"background", 1, 1, kBackground},
    {"background", 362, 50, kBackground},
    {"background", 2, 60, kBackground},
    {"outline left", 0, 50, kOutline},
    {"outline right", 363, 50, kOutline},
    {"outline bottom", 100, 103, kOutline},
    {"title face", 8, 12, kLabelFace},
    {"title face", 236, 12, kLabelFace},
    {"title outline left", 4, 12, kOutline},
    {"title outline right", 239, 12, kOutline},
    {"title outline top", 100, 2, kOutline},
    {"title outline bottom", 100, 21, kOutline},
    {"gap after the title", 240, 12, kBackground},
    {"heading face", 248, 12, kLabelFace},
    {"heading outline", 244, 12, kOutline},
    {"\"HP\" caption face", 248, 92, kLabelFace},
    {"\"HP\" caption outline", 244, 92, kOutline},
    {"knob 1 body", 64 + 28, 52 + 15, kBlueBody},
};

struct ArcCase {
    int knobLeft;
    std::vector<double> degrees;
    Rgb colour;
};
// Knobs 0, 1 and 2 at 0, 0.5 and 1 (setKnobValuesByChunk).
inline const ArcCase kArcPoints[] = {
    {4, {-30.0, 0.0, 45.0, 90.0, 135.0, 180.0, 215.0}, kTrack},  // knob 0 at 0: the grey track only
    {4, {270.0}, kBackground},
    {64, {110.0, 135.0, 180.0, 215.0}, kBlueInk},        // knob 1 at 0.5: its accent from 225° to the top,
    {64, {-30.0, 0.0, 45.0, 70.0}, kTrack},              // the track beyond
    {124, {-30.0, 0.0, 90.0, 180.0, 215.0}, kGreenInk},  // knob 2 at 1: accent all along,
    {124, {-45.0}, kGreenPointer},                       // the pointer at -45°
    {124, {270.0}, kBackground},
};

// The shapes and arcs that both editors' recipes paint, with knobs set by setKnobValuesByChunk.
inline void expectRecipePixels(const Capture& c) {
    ASSERT_EQ(c.pixels.size(), static_cast<size_t>(kEditorWidth) * kEditorHeight);
    for (const PixelCase& p : kShapePixels)
        EXPECT_EQ(c.at(p.x, p.y), p.colour) << p.what << " at " << p.x << ", " << p.y;
    for (const ArcCase& a : kArcPoints)
        for (double degrees : a.degrees)
            EXPECT_EQ(onArc(c, a.knobLeft, degrees), a.colour) << "knob at " << a.knobLeft << ", " << degrees << "°";
}

// Whether c shows every pixel that expectRecipePixels checks: for a test that waits for a paint
// to reach the screen before it checks.
inline bool showsRecipe(const Capture& c) {
    if (c.pixels.size() != static_cast<size_t>(kEditorWidth) * kEditorHeight) return false;
    for (const PixelCase& p : kShapePixels)
        if (!(c.at(p.x, p.y) == p.colour)) return false;
    for (const ArcCase& a : kArcPoints)
        for (double degrees : a.degrees)
            if (!(onArc(c, a.knobLeft, degrees) == a.colour)) return false;
    return true;
}

// The editor's rectangle as effEditGetRect gives it.
inline void expectEditorRect(const vst::ERect* rect) {
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, kEditorHeight);
    EXPECT_EQ(rect->right, kEditorWidth);
}

// ---- The plug-in ---------------------------------------------------------------------------

// The folder of the built plug-in, with its separator.
inline std::string buildFolder() {
    std::string path = FENNOMAR_PLUGIN_PATH;
    return path.substr(0, path.find_last_of("/\\") + 1);
}

// The effect object behind the record (white-box access for what a host cannot see).
inline fennomar::qelVst& effectObject(vst::AEffect* effect) {
    return *static_cast<fennomar::qelVst*>(static_cast<vst::AudioEffect*>(effect->object));
}

// A value as the host reads it, computed afresh: reading another parameter first passes the
// one-shot cache.
inline float readFresh(fennomar::host::Plugin& plugin, int32_t index) {
    plugin.getParameter(index == 5 ? 4 : 5);
    return plugin.getParameter(index);
}

// The current program with window 0, modulation 50 and attack 100, given as a chunk, so that
// knobs 0, 1 and 2 stand at 0, 0.5 and 1.
inline void setKnobValuesByChunk(fennomar::host::Plugin& plugin) {
    std::vector<uint8_t> record = plugin.getChunk(true);
    ASSERT_EQ(record.size(), sizeof(fennomar::ProgramRecord));
    record[offsetof(fennomar::ProgramRecord, window)] = 0;
    record[offsetof(fennomar::ProgramRecord, modulation)] = 50;
    record[offsetof(fennomar::ProgramRecord, attack)] = 100;
    ASSERT_EQ(plugin.setChunk(record.data(), record.size(), true), static_cast<intptr_t>(record.size()));
}

inline int8_t windowByte(fennomar::host::Plugin& plugin) {
    return static_cast<int8_t>(plugin.getChunk(true)[offsetof(fennomar::ProgramRecord, window)]);
}

// ---- The mouse -----------------------------------------------------------------------------

inline constexpr int kKnobX = 32, kKnobY = 52;      // centre of the "Window" knob
inline constexpr int kTitleX = 120, kTitleY = 12;   // inside the title
inline constexpr int kEmptyX = 362, kEmptyY = 102;  // no control

struct Move {
    int dx, dy;  // pointer offset from the press
};
struct DragCase {
    const char* name;
    bool shift;
    std::vector<Move> moves;
    float expected;  // "Window" after the drag, from 0.25
};
inline const DragCase kDragCases[] = {
    {"100 right", false, {{100, 0}}, 0.75f},
    {"100 up", false, {{0, -100}}, 0.75f},
    {"100 up and 30 left counts the 100", false, {{-30, -100}}, 0.75f},
    {"a tie takes the horizontal", false, {{-40, -40}}, 0.05f},
    {"100 down", false, {{0, 100}}, 0.0f},
    {"Shift: five times slower", true, {{100, 0}}, 0.35f},
    {"steps add up from the previous one", false, {{20, 0}, {40, 0}, {60, -10}}, 0.55f},
    {"beyond 1 stays 1, back lowers at once", false, {{200, 0}, {180, 0}}, 0.9f},
    {"below 0 stays 0, back raises at once", false, {{-200, 0}, {-180, 0}}, 0.1f},
    {"positions above the window are negative", false, {{0, -140}}, 0.95f},
};

// The pointer as a platform's harness drives it, at window coordinates. Each call returns once
// the editor has handled it.
struct Pointer {
    std::function<void(int, int)> press, drag, release;  // left button; drag: a move with it held
    std::function<void(int, int)> moveAfterRelease;      // a move once the button is up
};

// A press alone changes nothing, and a move after the release drags nothing.
inline void expectAPressAloneChangesNothing(fennomar::host::Plugin& plugin, const Pointer& p) {
    fennomar::Instrument& instrument = effectObject(plugin.effect()).core.instrument;
    plugin.setParameter(0, 0.25f);
    p.press(kKnobX, kKnobY);
    EXPECT_NEAR(readFresh(plugin, 0), 0.25f, 1e-6f);
    EXPECT_EQ(instrument.paramValues[0].load(), 0.25f);
    p.release(kKnobX, kKnobY);
    p.moveAfterRelease(kKnobX + 100, kKnobY);
    EXPECT_NEAR(readFresh(plugin, 0), 0.25f, 1e-6f);
}

// A press on empty space re-applies the value of the knob that had the focus, once.
inline void expectAPressElsewhereReappliesTheFocusedKnobsValue(fennomar::host::Plugin& plugin, const Pointer& p) {
    fennomar::Instrument& instrument = effectObject(plugin.effect()).core.instrument;
    plugin.setParameter(0, 0.5f);
    p.press(kKnobX, kKnobY);
    p.release(kKnobX, kKnobY);
    instrument.engine->program->window = 10;  // changed behind the editor's back
    p.press(kEmptyX, kEmptyY);
    p.release(kEmptyX, kEmptyY);
    EXPECT_EQ(instrument.engine->program->window, 50);
    instrument.engine->program->window = 10;
    p.press(kEmptyX, kEmptyY);  // nothing has the focus any more
    EXPECT_EQ(instrument.engine->program->window, 10);
}

// Holds the audio side busy, as if a render were under way, until the editor side comes to
// wait for it (at most 5 s); notes what it saw then and lets go.
struct BusyAudioSide {
    explicit BusyAudioSide(fennomar::qelVst& object) : busy(object.core.busy), instrument(object.core.instrument) {
        busy.audioBusy = 1;
        thread = std::thread([this] {
            const auto start = std::chrono::steady_clock::now();
            while (busy.editorBusy.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
                std::this_thread::yield();
            seenBusy = busy.editorBusy.load();
            windowWhileBlocked = instrument.engine->program->window;
            busy.audioBusy = 0;
        });
    }
    ~BusyAudioSide() { join(); }
    void join() {
        if (thread.joinable()) thread.join();
    }
    fennomar::BusyFlags& busy;
    fennomar::Instrument& instrument;
    std::atomic<int> seenBusy{-1};
    std::atomic<int> windowWhileBlocked{-1000};
    std::thread thread;
};

// An audio thread that renders a held note, block after block (of `frames`), until it is stopped.
struct RenderingAudioThread {
    explicit RenderingAudioThread(fennomar::host::Plugin& plugin, int frames = 256) {
        thread = std::thread([this, &plugin, frames] {
            fennomar::host::AudioBuffers out(2, frames);
            plugin.sendMidi({{0, 0x90, 60, 100}});
            while (!stop) plugin.process(out, frames);
        });
    }
    ~RenderingAudioThread() { join(); }
    void join() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    std::atomic<bool> stop{false};
    std::thread thread;
};

// A drag waits while the audio thread is in the engine: the move blocks until the audio side
// lets go, and its value applies afterwards. busyBeforePress: the audio side turns busy before
// the press (else once the press has been handled).
inline void expectADragWaitsWhileTheAudioThreadIsInTheEngine(fennomar::host::Plugin& plugin, const Pointer& p,
                                                             bool busyBeforePress) {
    fennomar::qelVst& object = effectObject(plugin.effect());
    plugin.setParameter(0, 0.25f);
    const int8_t windowBefore = object.core.instrument.engine->program->window;
    std::unique_ptr<BusyAudioSide> audio;
    if (busyBeforePress) audio = std::make_unique<BusyAudioSide>(object);
    p.press(kKnobX, kKnobY);
    if (!busyBeforePress) audio = std::make_unique<BusyAudioSide>(object);
    p.drag(kKnobX + 100, kKnobY);  // the editor waits until the audio side has left
    audio->join();
    p.release(kKnobX, kKnobY);
    EXPECT_EQ(audio->seenBusy.load(), 1);
    EXPECT_EQ(audio->windowWhileBlocked.load(), windowBefore);
    EXPECT_EQ(object.core.instrument.engine->program->window, 75);
    EXPECT_EQ(object.core.busy.editorBusy.load(), 0);
}

// `moves` moves to and fro while the audio thread renders: both sides end up idle.
inline void expectDragsWhileTheAudioThreadRenders(fennomar::host::Plugin& plugin, const Pointer& p, int moves) {
    RenderingAudioThread audio(plugin);
    p.press(kKnobX, kKnobY);
    for (int i = 0; i < moves; ++i) p.drag(kKnobX + (i % 2 == 0 ? 100 : 0), kKnobY);
    p.release(kKnobX, kKnobY);
    audio.join();
    EXPECT_EQ(effectObject(plugin.effect()).core.busy.editorBusy.load(), 0);
    EXPECT_EQ(effectObject(plugin.effect()).core.busy.audioBusy.load(), 0);
}

// ---- The editor view's edits -------------------------------------------------------------

// In a namespace of their own, which only the editor view's tests take in: the other window
// tests keep these short names free.
namespace gestures {

// What the editor view that the formats other than VST 2.4 open told the host through its
// edit sink, in order.
struct Edit {
    char kind;  // 'b'egin, 'p'erform, 'e'nd
    int32_t index;
    float value;  // perform only
    bool operator==(const Edit& o) const { return kind == o.kind && index == o.index && value == o.value; }
};
inline std::ostream& operator<<(std::ostream& out, const Edit& e) {
    out << e.kind << e.index;
    if (e.kind == 'p') out << "=" << e.value;
    return out;
}
inline Edit begin(int32_t index) { return {'b', index, 0.0f}; }
inline Edit perform(int32_t index, float value) { return {'p', index, value}; }
inline Edit end(int32_t index) { return {'e', index, 0.0f}; }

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
    bool capture = false;     // needs a mouse capture, which X11 has not
};
inline constexpr int kModulationX = 64 + 28;  // centre of the "Modulation" knob
inline const GestureCase kGestureCases[] = {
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
     0.75f,
     true},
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

// The editor view as a platform's harness drives it through the gesture cases.
struct ViewDriver {
    fennomar::PluginCore& core;
    fennomar::EditorView*& view;  // of core, replaced by a fresh one for each case
    std::function<void()> open;   // opens view in the harness's parent window
    std::function<void(const Step&)> step;
    std::function<std::vector<Edit>()> takeEdits;  // what the sink was told so far, taken out
    std::function<void()> endCase = nullptr;       // optional
    bool capture = false;                          // the platform has a mouse capture
};

// Knob drags reach the host as edits of their parameter, case by case on a fresh view (no
// focus or drag left over) from "Window" at 0.25.
inline void expectKnobGestures(const ViewDriver& d) {
    for (const GestureCase& c : kGestureCases) {
        if (c.capture && !d.capture) continue;
        SCOPED_TRACE(c.name);
        fennomar::destroyEditorView(d.view);
        d.view = fennomar::createEditorView(d.core);
        ASSERT_NE(d.view, nullptr);
        fennomar::setParam(d.core, 0, 0.25f);
        ASSERT_NO_FATAL_FAILURE(d.open());
        d.takeEdits();
        for (const Step& s : c.steps) d.step(s);
        EXPECT_EQ(d.takeEdits(), c.edits);
        EXPECT_NEAR(fennomar::paramValue(d.core, 0, nullptr), c.window, 1e-6f);  // as the host reads it back
        if (d.endCase) d.endCase();
    }
}

}  // namespace gestures

// ---- The developer file --------------------------------------------------------------------

inline void writeTextFile(const std::string& path, const char* text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text, f);
    std::fclose(f);
}

// The file that a click on the title loads, and what the current program (2) holds after it.
inline constexpr const char* kDeveloperFile =
    "Label, 40, 60,\n"
    "7, -20, 2500, 33, 12\n"
    "50, -30, 80,\n"
    "150, 9000,\n";

// No file, a press without its release, and a file dropped on the title load nothing; the
// release of the press loads the file at textFile. dropOnTitle drops a file there in the
// platform's way and checks the path that the editor keeps.
inline void expectOnlyAReleaseOnTheTitleLoads(fennomar::host::Plugin& plugin, const Pointer& p,
                                              const std::string& textFile, const std::function<void()>& dropOnTitle) {
    const int8_t original = windowByte(plugin);
    p.press(kTitleX, kTitleY);  // no file yet
    p.release(kTitleX, kTitleY);
    EXPECT_EQ(windowByte(plugin), original);

    writeTextFile(textFile, "Label, 91, 92,\n");
    p.press(kTitleX, kTitleY);
    EXPECT_EQ(windowByte(plugin), original);

    dropOnTitle();  // its path is kept, nothing is loaded
    EXPECT_EQ(windowByte(plugin), original);

    p.release(kTitleX, kTitleY);  // the release of the press above loads
    EXPECT_EQ(windowByte(plugin), 91);
}

inline void expectDeveloperFileLoaded(fennomar::host::Plugin& plugin) {
    EXPECT_NEAR(readFresh(plugin, 0), 0.40f, 1e-6f);
    EXPECT_NEAR(readFresh(plugin, 1), 0.60f, 1e-6f);
    EXPECT_NEAR(readFresh(plugin, 2), (-30 + 80) * 0.0055555557f, 1e-6f);
    EXPECT_NEAR(readFresh(plugin, 3), (80 + 99) * 0.0050251256f, 1e-6f);
    EXPECT_NEAR(readFresh(plugin, 4), (150 - 10) * 0.00067114097f, 1e-6f);  // re-applied from the record
    const std::vector<uint8_t> chunk = plugin.getChunk(true);
    fennomar::ProgramRecord record;
    ASSERT_EQ(chunk.size(), sizeof record);
    std::memcpy(&record, chunk.data(), sizeof record);
    EXPECT_EQ(record.lfoRate, 7);
    EXPECT_EQ(record.lfoDepth, -20);
    EXPECT_EQ(record.bandFreq, 2500.0f);
    EXPECT_EQ(record.bandMix, 33);
    EXPECT_EQ(record.levelDelayTime, 12);
    EXPECT_EQ(record.velocityTime, 50);
    EXPECT_EQ(record.lpfFreq, 9000.0f);
    EXPECT_STREQ(record.name, "A.Guitar 3");
    EXPECT_EQ(plugin.program(), 2);
}

}  // namespace editortest
