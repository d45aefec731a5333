// The editor's side of the shared layer, made by whichever editor the library links: the
// Win32 window on Windows, the X11 window on Linux, nothing where a library has no editor.
#pragma once

#include "instrument/instrument.h"

namespace fennomar {

// Asks the editor's window of instrument for a repaint without erasing (no-op without an
// editor or a window). Any thread but the audio thread.
void invalidateEditor(Instrument& instrument);

}  // namespace fennomar
