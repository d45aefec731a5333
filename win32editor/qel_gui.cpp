// The VST 2.4 editor object over the editor window, and the effect's editor hooks.
#include "win32editor/qel_gui.h"

#include <new>

#include "plugin/editor_view.h"
#include "shell/editor_factory.h"
#include "shell/qel_vst.h"

namespace fennomar {

qelGui::qelGui(qelVst* effect, PluginCore& core) : vst::AEffGUIEditor(effect) {
    initEditorWindow(view, core, WindowClassNaming::effect);
    int32_t width = 0, height = 0;
    editorViewSize(core, &width, &height);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<int16_t>(height);
    rect.right = static_cast<int16_t>(width);
}

// The effect's core is already released here: only the window's own resources go.
qelGui::~qelGui() { releaseEditorWindow(view); }

bool qelGui::open(void* parent) {
    if (view.window != nullptr) close();
    AEffEditor::open(parent);
    openEditorWindow(view, static_cast<HWND>(parent));
    return true;
}

void qelGui::close() {
    closeEditorWindow(view);
    AEffEditor::close();
}

void createEditor(qelVst& effect) { new (std::nothrow) qelGui(&effect, effect.core); }

// Everything of this editor runs on the host's user-interface thread: nothing to stop.
void stopEditor(qelVst& /*effect*/) {}

}  // namespace fennomar
