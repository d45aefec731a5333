// The VST 2.4 editor object: the host sizes, opens and closes the editor through it; the
// window itself is the format-neutral editor window (editor/editor_window.h).
#pragma once

#include "win32editor/editor_window.h"
#include "vst/gui_editor.h"

namespace fennomar {

class qelVst;

class qelGui : public vst::AEffGUIEditor, public vst::CControlListener {
public:
    qelGui(qelVst* effect, PluginCore& core);
    ~qelGui() override;

    bool open(void* parent) override;
    void close() override;

    EditorView view;
};

}  // namespace fennomar
