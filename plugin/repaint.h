// What program, state and parameter changes do for the editor and the held values.
#pragma once

#include "instrument/instrument.h"

namespace fennomar {

// Tells the open editor's view that something is to be shown (see editorChanges).
inline void noteEditorChange(Instrument& instrument) { instrument.editorChanges.fetch_add(1); }

// Owes the open editor full repaints (one more, or exactly one) and asks its window for one.
void requestFullRepaint(Instrument& instrument, bool increment);

// Reads every parameter's value anew from the current program into paramValues.
void refreshParamValues(Instrument& instrument);

}  // namespace fennomar
