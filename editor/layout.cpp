// PLACEHOLDER: replaced by the editor work.
#include "shell/instrument.h"
namespace fennomar {
void buildLayout(Instrument&) {}
void addControl(Instrument&, ControlNode*) {}
}  // namespace fennomar
