// A build without an editor: no gui extension.
#include "clap/clap_instance.h"

namespace fennomar {

const void* guiExtension(const char* /*id*/) { return nullptr; }

void destroyInstanceEditor(ClapInstance& /*instance*/) {}

}  // namespace fennomar
