// Builds without an editor window have nothing to repaint.
#include "shell/qel_vst.h"

namespace fennomar {

void invalidateEditor(Instrument& /*instrument*/) {}

}  // namespace fennomar
