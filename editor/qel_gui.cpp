// PLACEHOLDER: replaced by the editor work.
#include "editor/qel_gui.h"

#include "shell/qel_vst.h"

namespace fennomar {

qelGui::qelGui(qelVst* effect, Instrument* inst) : vst::AEffGUIEditor(effect), instrument(inst), owner(effect) {
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<int16_t>(static_cast<int>(static_cast<float>(inst->editorHeight) * inst->editorScale));
    rect.right = static_cast<int16_t>(static_cast<int>(static_cast<float>(inst->editorWidth) * inst->editorScale));
}

qelGui::~qelGui() = default;

bool qelGui::open(void* parent) { return AEffEditor::open(parent); }

void qelGui::close() { AEffEditor::close(); }

void invalidateEditor(Instrument&) {}

}  // namespace fennomar
