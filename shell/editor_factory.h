// The effect's editor, made by whichever editor the build links: the Win32 window on
// Windows, none where a build has no editor.
#pragma once

#include "instrument/instrument.h"

namespace fennomar {

class qelVst;

// Creates the editor object of effect, which the effect's base then owns and deletes; does
// nothing in a build without an editor. Called once by the effect's constructor.
void createEditor(qelVst& effect);

// Asks the editor's window for a repaint without erasing (no-op without an editor or a
// window). User-interface thread.
void invalidateEditor(Instrument& instrument);

}  // namespace fennomar
