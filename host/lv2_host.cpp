// The LV2 host on lilv.
#include "host/lv2_host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <cstring>
#include <map>

namespace fennomar::host {

namespace {

constexpr size_t kSequenceBytes = 64 * 1024;
// Room for one atom output, header included: 8192 bytes, held as 1024 uint64_t so that the atom
// starts 8-byte aligned.
constexpr size_t kAtomOutBytes = 8 * 1024;

// A node that frees itself.
struct Node {
    // Owned by this object alone; copying is deleted because two owners would free the node twice.
    LilvNode* node;
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    operator const LilvNode*() const { return node; }
};

}  // namespace

// Both feature structs carry this as their handle, so plug-ins reach map and unmap through the
// static functions. The object must therefore stay at its address and outlive each plug-in loaded
// from it.
Lv2World::Lv2World() {
    world_ = lilv_world_new();
    lilv_world_load_all(world_);
    map_.handle = this;
    map_.map = mapUri;
    unmap_.handle = this;
    unmap_.unmap = unmapUri;
}

Lv2World::~Lv2World() { lilv_world_free(world_); }

// Returns the same id for the same URI text, adding it on first sight. Ids count up from 1, since
// 0 means "no URID" in LV2: the first URI makes uris_ one long and gets id 1, which unmap finds at
// uris_[0].
LV2_URID Lv2World::map(const char* uri) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = ids_.find(uri);
    if (found != ids_.end()) return found->second;
    // Each string has its own allocation and is never removed, so a pointer handed out by unmap
    // stays valid after the lock is released and while uris_ grows.
    uris_.push_back(std::make_unique<std::string>(uri));
    const auto id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(uri, id);
    return id;
}

const char* Lv2World::unmap(LV2_URID urid) {
    std::lock_guard<std::mutex> lock(mutex_);
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1]->c_str() : nullptr;
}

LV2_URID Lv2World::mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<Lv2World*>(handle)->map(uri);
}

const char* Lv2World::unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<Lv2World*>(handle)->unmap(urid);
}

// Finds the plug-in, builds the options and features, instantiates it, then connects every port
// but the audio outputs, which process connects for each block. The instance keeps raw pointers
// into this object's buffers, so those must not be reallocated afterwards.
std::unique_ptr<Lv2Plugin> Lv2Plugin::load(Lv2World& world, const std::string& uri, double rate, int32_t maxBlock,
                                           std::string& error) {
    LilvWorld* w = world.world();
    Node uriNode(lilv_new_uri(w, uri.c_str()));
    const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w), uriNode);
    if (found == nullptr) {
        error = "no plug-in " + uri + " on the LV2 path";
        return nullptr;
    }
    std::unique_ptr<Lv2Plugin> self(new Lv2Plugin);
    self->world_ = &world;
    self->plugin_ = found;
    self->maxBlock_ = maxBlock;
    self->midiEvent_ = world.map(LV2_MIDI__MidiEvent);
    self->sequenceType_ = world.map(LV2_ATOM__Sequence);
    self->chunkType_ = world.map(LV2_ATOM__Chunk);
    self->floatType_ = world.map(LV2_ATOM__Float);
    self->doubleType_ = world.map(LV2_ATOM__Double);
    self->intType_ = world.map(LV2_ATOM__Int);
    self->longType_ = world.map(LV2_ATOM__Long);

    // Kept in the object because the options below hold pointers to these values, not copies.
    self->blockOption_[0] = maxBlock;
    self->blockOption_[1] = maxBlock;
    self->options_ = {
        {LV2_OPTIONS_INSTANCE, 0, world.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), self->intType_,
         &self->blockOption_[0]},
        {LV2_OPTIONS_INSTANCE, 0, world.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), self->intType_,
         &self->blockOption_[1]},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    // Filled completely before the loop below takes the address of each element; adding a feature
    // later could move the store and leave features_ dangling.
    self->featureStore_ = {
        {LV2_URID__map, world.mapFeature()},
        {LV2_URID__unmap, world.unmapFeature()},
        {LV2_OPTIONS__options, self->options_.data()},
        {LV2_BUF_SIZE__boundedBlockLength, nullptr},
    };
    for (const LV2_Feature& f : self->featureStore_) self->features_.push_back(&f);
    // LV2 feature lists end with a null pointer, as the options array ends with a zeroed entry.
    self->features_.push_back(nullptr);

    const uint32_t ports = lilv_plugin_get_num_ports(found);
    // One slot per port of any kind, so a port index addresses its value directly. The size is
    // fixed here because control ports are connected to the addresses of these slots.
    self->controls_.assign(ports, 0.0f);
    std::vector<float> defaults(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(found, nullptr, nullptr, defaults.data());
    Node audio(lilv_new_uri(w, LV2_CORE__AudioPort));
    Node control(lilv_new_uri(w, LV2_CORE__ControlPort));
    Node atom(lilv_new_uri(w, LV2_ATOM__AtomPort));
    Node input(lilv_new_uri(w, LV2_CORE__InputPort));
    self->instance_ = lilv_plugin_instantiate(found, rate, self->features_.data());
    // The early return destroys self while instance_ is still null, a case the destructor checks
    // for.
    if (self->instance_ == nullptr) {
        error = "instantiation of " + uri + " failed";
        return nullptr;
    }
    self->sequence_.assign(kSequenceBytes / sizeof(uint64_t), 0);
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(found, p);
        const bool isInput = lilv_port_is_a(found, port, input);
        // Takes control inputs and outputs alike: the plug-in reads its inputs from controls_ and
        // writes its outputs there during run.
        if (lilv_port_is_a(found, port, control)) {
            // lilv reports a missing default as NaN, the one value that differs from itself; such
            // a port starts at 0.
            self->controls_[p] = defaults[p] == defaults[p] ? defaults[p] : 0.0f;
            lilv_instance_connect_port(self->instance_, p, &self->controls_[p]);
        } else if (lilv_port_is_a(found, port, audio) && !isInput) {
            self->audioOut_.push_back(p);
        } else if (lilv_port_is_a(found, port, atom)) {
            if (isInput) {
                self->atomIn_.push_back(p);
                // All atom inputs share the one sequence, so each of them receives the same MIDI.
                lilv_instance_connect_port(self->instance_, p, self->sequence_.data());
            } else {
                self->atomOut_.push_back(p);
                self->atomOutBuffers_.emplace_back(kAtomOutBytes / sizeof(uint64_t), 0);
                // The outer vector may still grow, but that moves the inner vectors without moving
                // their heap storage, so the address connected here stays valid.
                lilv_instance_connect_port(self->instance_, p, self->atomOutBuffers_.back().data());
            }
        } else {
            // Audio inputs and CV ports: silent buffers of the largest block.
            self->scratch_.emplace_back(static_cast<size_t>(maxBlock), 0.0f);
            lilv_instance_connect_port(self->instance_, p, self->scratch_.back().data());
        }
    }
    // Writes an empty but valid sequence header, so a first process without any MIDI does not hand
    // the plug-in an untyped atom.
    self->sendMidi({});
    return self;
}

// LV2 wants an active instance deactivated before it is freed.
Lv2Plugin::~Lv2Plugin() {
    if (instance_ == nullptr) return;
    if (active_) lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
}

std::string Lv2Plugin::name() const {
    // The returned node belongs to the caller, so the text is copied before the node is freed.
    LilvNode* n = lilv_plugin_get_name(plugin_);
    std::string text = n != nullptr ? lilv_node_as_string(n) : "";
    lilv_node_free(n);
    return text;
}

// The "none" value is larger than any port count, so callers that check the index against
// controls_.size() cover an unknown symbol with the same test.
uint32_t Lv2Plugin::portIndex(const std::string& symbol) const {
    Node s(lilv_new_string(world_->world(), symbol.c_str()));
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, s);
    return port != nullptr ? lilv_port_get_index(plugin_, port) : UINT32_MAX;
}

float Lv2Plugin::control(uint32_t port) const { return port < controls_.size() ? controls_[port] : 0.0f; }

// Stores into the memory the port is connected to, so the plug-in sees the value at its next run
// without a further call. An index past the last port is ignored.
void Lv2Plugin::setControl(uint32_t port, float value) {
    if (port < controls_.size()) controls_[port] = value;
}

// The flag makes repeated calls harmless and tells the destructor whether a deactivate is still
// due.
void Lv2Plugin::activate() {
    if (active_) return;
    lilv_instance_activate(instance_);
    active_ = true;
}

void Lv2Plugin::deactivate() {
    if (!active_) return;
    lilv_instance_deactivate(instance_);
    active_ = false;
}

// Rebuilds the sequence from the start, so a second call before process replaces the earlier
// events instead of adding to them.
void Lv2Plugin::sendMidi(const std::vector<MidiMessage>& messages) {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
    sequence->atom.type = sequenceType_;
    // In an atom sequence the size counts the body header plus the events but not the atom header,
    // so an empty sequence has size 8, not 0.
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    for (const MidiMessage& m : messages) {
        // Program change (0xC0) and channel pressure (0xD0) carry a single data byte. Status 0xC5
        // masks to 0xC0 and gives length 2; a note-on 0x90 gives 3.
        const uint32_t length = (m.status & 0xF0) == 0xC0 || (m.status & 0xF0) == 0xD0 ? 2 : 3;
        // Events must start on 8-byte boundaries, so the space is padded while body.size below
        // keeps the true length. A 3-byte message takes 16 bytes of event header plus 8 padded
        // bytes, 24 in all.
        const uint32_t eventBytes = static_cast<uint32_t>(sizeof(LV2_Atom_Event)) + lv2_atom_pad_size(length);
        // Messages that no longer fit are dropped along with all that follow. With 24 bytes each,
        // 2730 events fit: 8 + 8 + 2730 * 24 = 65536.
        if (sizeof(LV2_Atom) + sequence->atom.size + eventBytes > kSequenceBytes) break;
        // The size so far is also the offset of the next event from the body: 8 for the first one,
        // 32 after one event of 24 bytes. It is therefore raised only once the event is written.
        auto* event =
            reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) + sequence->atom.size);
        event->time.frames = m.frame;
        event->body.type = midiEvent_;
        event->body.size = length;
        auto* bytes = reinterpret_cast<uint8_t*>(event + 1);
        bytes[0] = m.status;
        bytes[1] = m.data1;
        if (length > 2) bytes[2] = m.data2;
        sequence->atom.size += eventBytes;
    }
}

// Expects an activated instance and frames no larger than the block length given to load, because
// the scratch buffers are just that long.
void Lv2Plugin::process(AudioBuffers& outputs, int32_t frames) {
    for (size_t c = 0; c < audioOut_.size(); ++c) {
        // Reconnected for every block since the caller may pass different buffers each time.
        // Outputs beyond the caller's channels are connected to null.
        float* data = static_cast<int>(c) < outputs.channels() ? outputs.channel(static_cast<int>(c)).data() : nullptr;
        lilv_instance_connect_port(instance_, audioOut_[c], data);
    }
    // Before each run an atom output must state its capacity as a chunk: 8192 - 8 = 8184 bytes
    // after the header. The plug-in overwrites type and size with what it wrote, so the previous
    // block's values cannot be left in place.
    for (auto& buffer : atomOutBuffers_) {
        auto* atom = reinterpret_cast<LV2_Atom*>(buffer.data());
        atom->type = chunkType_;
        atom->size = static_cast<uint32_t>(kAtomOutBytes - sizeof(LV2_Atom));
    }
    lilv_instance_run(instance_, static_cast<uint32_t>(frames));
    sendMidi({});  // the events are consumed
}

// Called by lilv for port values while saveState builds a state. The result points straight into
// controls_ and is always a float; null tells lilv there is no value for the symbol.
const void* Lv2Plugin::portValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
    auto* self = static_cast<Lv2Plugin*>(user);
    const uint32_t port = self->portIndex(symbol);
    if (port >= self->controls_.size()) return nullptr;
    *size = sizeof(float);
    *type = self->floatType_;
    return &self->controls_[port];
}

// Called by lilv for each port value of a state being restored. It accepts float, double, int and
// long atoms, converts them to float and leaves the control as it was for any other type or a size
// that does not match.
void Lv2Plugin::setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
    auto* self = static_cast<Lv2Plugin*>(user);
    const uint32_t port = self->portIndex(symbol);
    if (port >= self->controls_.size()) return;
    float v = 0.0f;
    if (type == self->floatType_ && size == sizeof(float)) {
        // The value comes as an untyped pointer with no promise of alignment, so it is copied out
        // rather than read through a cast.
        std::memcpy(&v, value, sizeof v);
    } else if (type == self->doubleType_ && size == sizeof(double)) {
        double d;
        std::memcpy(&d, value, sizeof d);
        v = static_cast<float>(d);
    } else if (type == self->intType_ && size == sizeof(int32_t)) {
        int32_t i;
        std::memcpy(&i, value, sizeof i);
        v = static_cast<float>(i);
    } else if (type == self->longType_ && size == sizeof(int64_t)) {
        int64_t i;
        std::memcpy(&i, value, sizeof i);
        v = static_cast<float>(i);
    } else {
        return;
    }
    self->controls_[port] = v;
}

// lilv asks the plug-in's state interface for its properties and portValue for the controls, then
// writes both as text. The URI passed is only the subject the state is written under.
std::string Lv2Plugin::saveState() {
    LilvState* state =
        lilv_state_new_from_instance(plugin_, instance_, world_->mapFeature(), nullptr, nullptr, nullptr, nullptr,
                                     portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
    if (state == nullptr) return {};
    char* text = lilv_state_to_string(world_->world(), world_->mapFeature(), world_->unmapFeature(), state,
                                      "urn:fennomar:host:state", nullptr);
    std::string out = text != nullptr ? text : "";
    // The text was allocated by lilv and is released with its own function, after the copy into
    // out.
    lilv_free(text);
    lilv_state_free(state);
    return out;
}

// Shared by restoreState and loadPreset. Port values arrive through setPortValue in controls_, so
// they take effect at the next run.
void Lv2Plugin::restoreLilvState(const LilvState* state) {
    lilv_state_restore(state, instance_, setPortValue, this, 0, features_.data());
}

// False means the text did not yield a state. The restore step itself reports nothing, so true
// does not confirm that the plug-in accepted every property.
bool Lv2Plugin::restoreState(const std::string& text) {
    LilvState* state = lilv_state_new_from_string(world_->world(), world_->mapFeature(), text.c_str());
    if (state == nullptr) return false;
    restoreLilvState(state);
    lilv_state_free(state);
    return true;
}

std::vector<std::string> Lv2Plugin::presets() {
    std::vector<std::string> out;
    Node presetClass(lilv_new_uri(world_->world(), LV2_PRESETS__Preset));
    LilvNodes* related = lilv_plugin_get_related(plugin_, presetClass);
    // The URIs belong to the nodes of related, so they are copied into strings before the
    // collection is freed.
    LILV_FOREACH(nodes, i, related) out.push_back(lilv_node_as_uri(lilv_nodes_get(related, i)));
    lilv_nodes_free(related);
    return out;
}

std::string Lv2Plugin::presetLabel(const std::string& uri) {
    LilvWorld* w = world_->world();
    Node preset(lilv_new_uri(w, uri.c_str()));
    // Loading the world reads the bundles' manifests, while a preset's own data may sit in a file
    // that the manifest only refers to. This brings it in before the query; without a label the
    // result is empty.
    lilv_world_load_resource(w, preset);
    Node label(lilv_new_uri(w, LILV_NS_RDFS "label"));
    LilvNode* value = lilv_world_get(w, preset, label, nullptr);
    std::string text = value != nullptr ? lilv_node_as_string(value) : "";
    lilv_node_free(value);
    return text;
}

bool Lv2Plugin::loadPreset(const std::string& uri) {
    LilvWorld* w = world_->world();
    Node preset(lilv_new_uri(w, uri.c_str()));
    lilv_world_load_resource(w, preset);
    // Built from the world's loaded data, hence the resource load just before. Null, and so false,
    // when no state can be made for the URI.
    LilvState* state = lilv_state_new_from_world(w, world_->mapFeature(), preset);
    if (state == nullptr) return false;
    restoreLilvState(state);
    lilv_state_free(state);
    return true;
}

namespace {

// Borrows the value vectors of the caller's properties, so it must not outlive the
// restoreProperties call that fills it.
struct PropertySet {
    Lv2World* world;
    std::map<LV2_URID, std::pair<LV2_URID, const std::vector<uint8_t>*>> values;
};

// The lookup callback a plug-in calls during restore. An unknown key gives null and leaves size,
// type and flags untouched.
const void* retrieveProperty(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    auto* set = static_cast<PropertySet*>(handle);
    auto found = set->values.find(key);
    if (found == set->values.end()) return nullptr;
    *size = found->second.second->size();
    *type = found->second.first;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return found->second.second->data();
}

}  // namespace

// Goes past lilv straight to the plug-in's own restore, so control ports keep their values.
int Lv2Plugin::restoreProperties(const std::vector<Lv2Property>& properties) {
    const LilvInstance* instance = instance_;
    const auto* iface =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    if (iface == nullptr || iface->restore == nullptr) return -1;
    PropertySet set{world_, {}};
    // Keys and types are mapped to the ids the plug-in asks with. If a key occurs twice, the later
    // property replaces the earlier one.
    for (const Lv2Property& p : properties)
        set.values[world_->map(p.key.c_str())] = {world_->map(p.type.c_str()), &p.value};
    return iface->restore(lilv_instance_get_handle(instance), retrieveProperty, &set, 0, features_.data());
}

namespace {

struct SavedProperties {
    Lv2World* world;
    std::vector<Lv2Property> properties;
};

// Called by the plug-in once per property during save. Ids are turned back into URIs, so the
// result does not depend on this world's numbering; an id the world never issued is refused.
LV2_State_Status storeProperty(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                               uint32_t /*flags*/) {
    auto* saved = static_cast<SavedProperties*>(handle);
    const char* keyUri = saved->world->unmap(key);
    const char* typeUri = saved->world->unmap(type);
    if (keyUri == nullptr || typeUri == nullptr) return LV2_STATE_ERR_UNKNOWN;
    const auto* bytes = static_cast<const uint8_t*>(value);
    // Copies the bytes, since the plug-in's pointer need only be valid during this call.
    saved->properties.push_back({keyUri, typeUri, std::vector<uint8_t>(bytes, bytes + size)});
    return LV2_STATE_SUCCESS;
}

}  // namespace

// The counterpart of restoreProperties: its result can be passed there unchanged, to this instance
// or another one of the same plug-in.
std::vector<Lv2Property> Lv2Plugin::saveProperties() {
    const auto* iface =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
    SavedProperties saved{world_, {}};
    if (iface == nullptr || iface->save == nullptr) return {};
    iface->save(lilv_instance_get_handle(instance_), storeProperty, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                features_.data());
    return saved.properties;
}

}  // namespace fennomar::host
