// Builds without an editor window: no editor object and nothing to repaint.
#include "shell/editor_factory.h"

namespace fennomar {

void createEditor(qelVst& /*effect*/) {}

void stopEditor(qelVst& /*effect*/) {}

void invalidateEditor(Instrument& /*instrument*/) {}

}  // namespace fennomar
