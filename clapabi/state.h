// The state extension.
#pragma once

#include "clapabi/core.h"

namespace clap {

// Id for get_extension; a plug-in answers it with a clap_plugin_state.
constexpr const char* CLAP_EXT_STATE = "clap.state";

struct clap_plugin_state {
    bool(CLAP_ABI* save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool(CLAP_ABI* load)(const clap_plugin* plugin, const clap_istream* stream);
};

// Tells the host that the state has changed since it was last saved.
struct clap_host_state {
    void(CLAP_ABI* mark_dirty)(const clap_host* host);
};

static_assert(sizeof(clap_plugin_state) == 16 && sizeof(clap_host_state) == 8);

}  // namespace clap
