// The effect's editor, made by whichever editor the build links: the Win32 window on
// Windows, the X11 window on Linux, none where a build has no editor.
#pragma once

#include "plugin/editor_hooks.h"

namespace fennomar {

class qelVst;

// Creates the editor object of effect, which the effect's base then owns and deletes; does
// nothing in a build without an editor. Called once by the effect's constructor.
void createEditor(qelVst& effect);

// Stops whatever part of the editor runs by itself (the X11 editor's event thread, which
// paints from the engine), before the effect's destructor releases the engine. Host's thread.
void stopEditor(qelVst& effect);

}  // namespace fennomar
