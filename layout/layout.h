// The editor's layout model: the fourteen controls and their list.
#pragma once

#include "controls/control_node.h"
#include "instrument/instrument.h"

namespace fennomar {

// The editor's fourteen controls in the engine's storage, built once at the editor's first
// open: the title, the filter heading, six knobs and their captions, linked in that order.
void buildLayout(Instrument& instrument);

// Appends node to the control list, marks it dirty, and refreshes the value of a parameter
// control from the engine.
void addControl(Instrument& instrument, ControlNode* node);

}  // namespace fennomar
