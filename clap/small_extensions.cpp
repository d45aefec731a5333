// Latency, tail and render.
#include "clap/clap_instance.h"

namespace fennomar {

namespace {

// The voices' longest release and the delay lines' ring-out, in frames, at the current rate:
// a release of the factory programs fades in well under ten seconds.
constexpr float kTailSeconds = 10.0f;

uint32_t CLAP_ABI latencyGet(const clap::clap_plugin*) { return 0; }

uint32_t CLAP_ABI tailGet(const clap::clap_plugin* plugin) {
    const float rate = instanceOf(plugin).core.instrument.sampleRate;
    return rate > 0.0f ? static_cast<uint32_t>(rate * kTailSeconds) : 0;
}

// Real-time and offline rendering are the same: every block is rendered as it comes.
bool CLAP_ABI renderHardRealtime(const clap::clap_plugin*) { return false; }
bool CLAP_ABI renderSet(const clap::clap_plugin*, clap::clap_plugin_render_mode mode) {
    return mode == clap::CLAP_RENDER_REALTIME || mode == clap::CLAP_RENDER_OFFLINE;
}

}  // namespace

const clap::clap_plugin_latency kLatencyExtension = {latencyGet};
const clap::clap_plugin_tail kTailExtension = {tailGet};
const clap::clap_plugin_render kRenderExtension = {renderHardRealtime, renderSet};

}  // namespace fennomar
