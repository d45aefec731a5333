// The editor as the formats other than VST 2.4 open it (plugin/editor_view.h): the window core
// in a child window of the host's HWND. Its messages come through the host's message loop; the
// host's idle calls show what was marked without a paint request.
#include "plugin/editor_view.h"

#include <new>

#include "win32editor/editor_window.h"
#include "layout/geometry.h"

namespace fennomar {

EditorView* createEditorView(PluginCore& core) {
    auto* view = new (std::nothrow) EditorView;
    if (view != nullptr) initEditorWindow(*view, core, WindowClassNaming::view);
    return view;
}

void destroyEditorView(EditorView* view) {
    if (view == nullptr) return;
    closeEditorWindow(*view);
    releaseEditorWindow(*view);
    delete view;
}

bool openEditorView(EditorView* view, void* parent) {
    if (view == nullptr || parent == nullptr) return false;
    return openEditorWindow(*view, static_cast<HWND>(parent));
}

void closeEditorView(EditorView* view) {
    if (view != nullptr) closeEditorWindow(*view);
}

void idleEditorView(EditorView* view) {
    // What was marked from threads that ask no window for a paint (a program selected on the
    // audio thread) is shown from the host's idle call or timer.
    if (view == nullptr || view->window == nullptr) return;
    const uint32_t changes = view->instrument->editorChanges.load();
    if (changes == view->seenChanges) return;
    view->seenChanges = changes;
    InvalidateRect(view->window, nullptr, FALSE);
}

int editorViewFd(const EditorView* /*view*/) { return -1; }

void editorViewSize(const PluginCore& core, int32_t* width, int32_t* height) {
    const Instrument& instrument = core.instrument;
    if (width != nullptr) *width = scaledCoordinate(instrument.editorWidth, instrument.editorScale);
    if (height != nullptr) *height = scaledCoordinate(instrument.editorHeight, instrument.editorScale);
}

}  // namespace fennomar
