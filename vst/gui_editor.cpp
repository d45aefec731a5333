/*
 * Hooks a window-drawing editor to its effect and keeps the knob mode in one static value that all
 * such editors share.
 */
#include "vst/gui_editor.h"

#include <ole2.h>
#include <windows.h>

namespace vst {

int32_t AEffGUIEditor::knobMode = 0;

AEffGUIEditor::AEffGUIEditor(AudioEffect* owner) : AEffEditor(owner) {
    if (owner != nullptr) owner->setEditor(this);
    openTicks = GetTickCount();
    OleInitialize(nullptr);
}

AEffGUIEditor::~AEffGUIEditor() { OleUninitialize(); }

bool AEffGUIEditor::setKnobMode(int32_t mode) {
    knobMode = mode;
    return true;
}

}  // namespace vst
