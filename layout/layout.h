// The editor's layout model: the fourteen controls and their list.
#pragma once

#include "controls/control_node.h"
#include "instrument/instrument.h"

namespace fennomar {

// The editor's fourteen controls in the engine's storage, built once with the instrument,
// before any other thread can see the list: the title, the filter heading, six knobs and
// their captions, linked in that order.
void buildLayout(Instrument& instrument);

// At an editor's first open: every parameter control's value read anew from the engine, and
// every control marked dirty.
void refreshControls(Instrument& instrument);

// Appends node to the control list, marks it dirty, and refreshes the value of a parameter
// control from the engine.
void addControl(Instrument& instrument, ControlNode* node);

}  // namespace fennomar
