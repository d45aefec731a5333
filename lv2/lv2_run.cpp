// The audio thread's side: the ports, and run, which hands the changed control ports and the
// sequence's MIDI events to the core at their frame offsets and renders.
//
// The six parameter ports are settings of the current program, and the Program port changes
// what they hold. A port is applied only when its value differs from the one run saw last:
// after a Program change the host's ports keep their values (a host shows those), the program
// plays with its own settings, and a port the host moves afterwards sets its absolute value.
// Within one run the Program change comes first, so that a parameter moved together with it
// applies to the new program. A state carries the values run saw, so that the run after a
// restore applies just the changes that the saved instance had not applied yet.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>

#include <cmath>

#include "lv2/lv2_adapter.h"
#include "lv2/lv2_instance.h"
#include "lv2/ports.h"
#include "plugin/port_units.h"

namespace fennomar {

namespace {

bool changed(float value, float seen) { return !std::isnan(value) && value != seen; }

const float* portOf(const Lv2Instance& self, int32_t i) { return i < kParamCount ? self.params[i] : self.program; }

// After a restore: the seen values of the state, or the ports as they are.
void takeRestoredSeen(Lv2Instance& self) {
    const bool followPorts = self.followPorts.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < kSeenCount; ++i) {
        const float* port = portOf(self, i);
        if (!followPorts)
            self.seen[i].store(self.restoredSeen[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        else if (port != nullptr && !std::isnan(*port))
            self.seen[i].store(*port, std::memory_order_relaxed);
    }
}

void queueControlChanges(Lv2Instance& self) {
    PluginCore& core = self.core;
    // Looked at before it is taken: most runs find no restore, and a load costs less than an
    // exchange.
    if (self.seenRestored.load(std::memory_order_relaxed) != 0 &&
        self.seenRestored.exchange(0, std::memory_order_acquire) != 0)
        takeRestoredSeen(self);
    if (self.program != nullptr) {
        const float value = *self.program;
        if (changed(value, self.seen[kParamCount].load(std::memory_order_relaxed)) &&
            queueProgram(core, 0, programFromPort(value)))
            self.seen[kParamCount].store(value, std::memory_order_relaxed);
    }
    for (int32_t i = 0; i < kParamCount; ++i) {
        if (self.params[i] == nullptr) continue;
        const float value = *self.params[i];
        if (changed(value, self.seen[i].load(std::memory_order_relaxed)) &&
            queueParameter(core, 0, i, portToNormalised(i, value)))
            self.seen[i].store(value, std::memory_order_relaxed);
    }
}

void queueMidiEvents(Lv2Instance& self, uint32_t frames) {
    const LV2_Atom_Sequence* sequence = self.midiIn;
    if (sequence == nullptr) return;
    PluginCore& core = self.core;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
        if (event->body.type != self.midiEventType) continue;
        // Channel messages of one to three bytes; system exclusive and longer messages are not
        // played.
        const uint32_t size = event->body.size;
        if (size == 0 || size > 3) continue;
        const auto* bytes = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&event->body));
        if (!hasRoomFor(core, 1)) break;
        const int64_t time = event->time.frames;
        const int32_t offset = time < 0 ? 0
                                        : (time > static_cast<int64_t>(frames) ? static_cast<int32_t>(frames)
                                                                               : static_cast<int32_t>(time));
        queueMidi(core, offset, bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0);
    }
}

}  // namespace

void lv2ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
    auto* self = static_cast<Lv2Instance*>(handle);
    if (port == kLv2MidiIn) {
        self->midiIn = static_cast<const LV2_Atom_Sequence*>(data);
    } else if (port == kLv2OutLeft || port == kLv2OutRight) {
        self->outputs[port - kLv2OutLeft] = static_cast<float*>(data);
    } else if (port >= kLv2FirstParam && port < kLv2FirstParam + kParamCount) {
        self->params[port - kLv2FirstParam] = static_cast<const float*>(data);
    } else if (port == kLv2Program) {
        self->program = static_cast<const float*>(data);
    }
}

void lv2Run(LV2_Handle handle, uint32_t frames) {
    auto* self = static_cast<Lv2Instance*>(handle);
    if (self->outputs[0] == nullptr || self->outputs[1] == nullptr) return;
    queueControlChanges(*self);
    queueMidiEvents(*self, frames);
    renderPlugin(self->core, self->outputs, 2, static_cast<int32_t>(frames));
}

}  // namespace fennomar
