/*
 * Loads an LV2 UI library, runs one UI instance at a time from it and logs what that UI asks of
 * its host. load fixes the library and descriptor for the object's life; instantiate and cleanup
 * may then alternate as often as needed. Calls from the UI arrive in the free functions writePort,
 * resizeTo and touchPort, which find their Lv2Ui through a HostContext pointer. Writes and touches
 * pass through record into a locked list that takeCalls empties, while resize requests go straight
 * into two public fields.
 */
#include "host/lv2_ui_host.h"

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <thread>

#include "host/library.h"

namespace fennomar::host {

namespace {

struct HostContext {
    Lv2Ui* ui;
    std::thread::id thread;
};

HostContext& contextOf(void* handle) { return *static_cast<HostContext*>(handle); }

// Only protocol 0 with exactly the size of a float is read as a value. Other writes are still
// logged, with -1 in place of the value, and a null buffer of the right size logs 0.
void writePort(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    HostContext& context = contextOf(controller);
    float value = 0.0f;
    if (protocol == 0 && size == sizeof value && buffer != nullptr) value = *static_cast<const float*>(buffer);
    context.ui->record({'w', port, protocol == 0 && size == sizeof value ? value : -1.0f,
                        std::this_thread::get_id() == context.thread});
}

int resizeTo(LV2UI_Feature_Handle handle, int width, int height) {
    Lv2Ui& ui = *contextOf(handle).ui;
    // The request is only noted, without the lock that record takes; a later request overwrites an
    // earlier one.
    ui.resizedWidth = width;
    ui.resizedHeight = height;
    return 0;
}

void touchPort(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
    HostContext& context = contextOf(handle);
    context.ui->record({'t', port, grabbed ? 1.0f : 0.0f, std::this_thread::get_id() == context.thread});
}

// What one instantiation offers, alive until cleanup.
struct Offer {
    HostContext context;
    LV2UI_Resize resize;
    LV2UI_Touch touch;
    // These entries point at resize and touch above, and list points at these entries, so an Offer
    // must stay at one address while the UI runs.
    LV2_Feature features[4];
    // Four features at most, plus the null that ends the list.
    const LV2_Feature* list[5];
};

}  // namespace

std::unique_ptr<Lv2Ui> Lv2Ui::load(const std::string& path, std::string& error) {
    void* library = openLibrary(path, error);
    if (library == nullptr) return nullptr;
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(findSymbol(library, "lv2ui_descriptor"));
    const LV2UI_Descriptor* descriptor = entry != nullptr ? entry(0) : nullptr;
    if (descriptor == nullptr) {
        error = "no lv2ui_descriptor or no UI at index 0";
        closeLibrary(library);
        return nullptr;
    }
    std::unique_ptr<Lv2Ui> ui(new Lv2Ui);
    ui->library_ = library;
    ui->descriptor_ = descriptor;
    return ui;
}

Lv2Ui::~Lv2Ui() {
    // The UI's own cleanup is code inside the library, so it must run before the library is
    // closed.
    cleanup();
    closeLibrary(library_);
}

const char* Lv2Ui::uri() const { return static_cast<const LV2UI_Descriptor*>(descriptor_)->URI; }

bool Lv2Ui::instantiate(const std::string& pluginUri, unsigned long parent, const UiFeatures& features) {
    cleanup();
    auto* offer = new Offer{};
    // The UI may already write ports inside its instantiate call, so the context is complete
    // before that call; the thread noted here is what onHostThread compares against.
    offer->context = {this, std::this_thread::get_id()};
    offer->resize = {&offer->context, resizeTo};
    offer->touch = {&offer->context, touchPort};
    int n = 0;
    offer->features[n++] = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
    if (features.resize) offer->features[n++] = {LV2_UI__resize, &offer->resize};
    if (features.touch) offer->features[n++] = {LV2_UI__touch, &offer->touch};
    if (features.instance != nullptr) offer->features[n++] = {LV2_INSTANCE_ACCESS_URI, features.instance};
    // With the default UiFeatures, parent, resize and touch give n = 3, so list[0] to list[2] are
    // set and list[3] is the null.
    for (int i = 0; i < n; ++i) offer->list[i] = &offer->features[i];
    offer->list[n] = nullptr;
    const auto* d = static_cast<const LV2UI_Descriptor*>(descriptor_);
    LV2UI_Widget widget = nullptr;
    handle_ = d->instantiate(d, pluginUri.c_str(), "", writePort, &offer->context, &widget, offer->list);
    if (handle_ == nullptr) {
        delete offer;
        return false;
    }
    widget_ = reinterpret_cast<unsigned long>(widget);
    offer_ = offer;
    return true;
}

void Lv2Ui::cleanup() {
    if (handle_ == nullptr) return;
    const auto* d = static_cast<const LV2UI_Descriptor*>(descriptor_);
    d->cleanup(handle_);
    handle_ = nullptr;
    widget_ = 0;
    // Freed only after the UI's cleanup, which may still call back through the context or the
    // features.
    delete static_cast<Offer*>(offer_);
    offer_ = nullptr;
}

void Lv2Ui::portEvent(uint32_t port, float value) {
    const auto* d = static_cast<const LV2UI_Descriptor*>(descriptor_);
    if (handle_ != nullptr && d->port_event != nullptr) d->port_event(handle_, port, sizeof value, 0, &value);
}

// False has several causes: nothing running, no idle interface, or a non-zero answer meaning the
// UI was closed. The instance is not cleaned up here; that stays with the caller.
bool Lv2Ui::idle() {
    const auto* d = static_cast<const LV2UI_Descriptor*>(descriptor_);
    if (handle_ == nullptr || d->extension_data == nullptr) return false;
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface));
    return idle != nullptr && idle->idle(handle_) == 0;
}

std::vector<UiCall> Lv2Ui::takeCalls() {
    std::lock_guard<std::mutex> guard(callsLock_);
    std::vector<UiCall> taken;
    // Swapping under the lock empties the log in one step, so a call recorded meanwhile lands in
    // the next take.
    taken.swap(calls_);
    return taken;
}

void Lv2Ui::record(const UiCall& call) {
    std::lock_guard<std::mutex> guard(callsLock_);
    calls_.push_back(call);
}

}  // namespace fennomar::host
