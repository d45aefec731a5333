// Builds whose editor library has no child-window view yet: the controller offers no editor.
#include "vst3/plug_view.h"

namespace fennomar::vst3 {

Steinberg::IPlugView* createPlugView(PluginCore& /*core*/, Steinberg::FUnknown* /*owner*/) { return nullptr; }

}  // namespace fennomar::vst3
