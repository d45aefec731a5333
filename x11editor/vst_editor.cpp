// The VST 2.4 editor object over the editor view, and the effect's editor hooks.
#include "x11editor/vst_editor.h"

#include <new>

#include "shell/editor_factory.h"
#include "shell/qel_vst.h"

namespace fennomar {

X11Editor::X11Editor(qelVst* effect) : vst::AEffEditor(effect), view(createEditorView(effect->core)) {
    effect->setEditor(this);
    int32_t width = 0, height = 0;
    editorViewSize(effect->core, &width, &height);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<int16_t>(height);
    rect.right = static_cast<int16_t>(width);
}

// The effect's core is already torn down here; stopEditor closed the window before, so the
// view releases nothing of the core.
X11Editor::~X11Editor() { destroyEditorView(view); }

bool X11Editor::open(void* parent) {
    AEffEditor::open(parent);
    // The host is told yes even without a window (no display, a parent that is gone), as the
    // Windows editor answers.
    openEditorView(view, parent);
    return true;
}

void X11Editor::close() {
    closeEditorView(view);
    AEffEditor::close();
}

void X11Editor::idle() { idleEditorView(view); }

void createEditor(qelVst& effect) { new (std::nothrow) X11Editor(&effect); }

void stopEditor(qelVst& effect) {
    if (vst::AEffEditor* editor = effect.getEditor()) editor->close();
}

}  // namespace fennomar
