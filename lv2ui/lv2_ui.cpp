// The LV2 UI entry point: the six-knob editor as a child of the host's ui:parent window, driven
// by the host's idle calls (ui:idleInterface), its knob edits written to the control ports
// through write_function, and port events shown within a frame.
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <new>

#include "lv2/features.h"
#include "lv2/lv2_instance.h"
#include "lv2/ports.h"
#include "plugin/port_units.h"
#include "lv2ui/ui_record.h"

namespace fennomar {

namespace {

// The display model's engine without an instance: any usable rate; it plays nothing.
constexpr float kModelRate = 44100.0f;
constexpr int32_t kModelBlock = 512;

// One edit to the host, on its UI thread.
void sendEdit(Lv2Ui& ui, const PendingEdit& edit) {
    const uint32_t port = kLv2FirstParam + static_cast<uint32_t>(edit.index);
    if (edit.kind == 'p') {
        const auto value = static_cast<float>(normalisedToPort(edit.index, edit.value));
        if (ui.write != nullptr) ui.write(ui.controller, port, sizeof value, 0, &value);
    } else if (ui.touch != nullptr && ui.touch->touch != nullptr) {
        ui.touch->touch(ui.touch->handle, port, edit.kind == 'b');
    }
}

void flushEdits(Lv2Ui& ui) {
    std::vector<PendingEdit> edits;
    {
        std::lock_guard<std::mutex> guard(ui.pendingLock);
        edits.swap(ui.pending);
    }
    for (const PendingEdit& edit : edits) sendEdit(ui, edit);
}

void takeEdit(Lv2Ui& ui, PendingEdit edit) {
    if (std::this_thread::get_id() == ui.hostThread) {
        flushEdits(ui);  // earlier edits first
        sendEdit(ui, edit);
        return;
    }
    std::lock_guard<std::mutex> guard(ui.pendingLock);
    try {
        ui.pending.push_back(edit);
    } catch (...) {}  // no memory: the edit is dropped, the knob shows it still
}

void beginEdit(void* context, int32_t index) {
    auto& ui = *static_cast<Lv2Ui*>(context);
    ui.dragged = index;
    takeEdit(ui, {'b', index, 0.0f});
}

void performEdit(void* context, int32_t index, float value) {
    takeEdit(*static_cast<Lv2Ui*>(context), {'p', index, value});
}

void endEdit(void* context, int32_t index) {
    auto& ui = *static_cast<Lv2Ui*>(context);
    takeEdit(ui, {'e', index, 0.0f});
    ui.dragged = -1;
}

void cleanup(LV2UI_Handle handle) {
    auto* ui = static_cast<Lv2Ui*>(handle);
    if (ui == nullptr) return;
    destroyEditorView(ui->view);
    flushEdits(*ui);  // a gesture that the close ended
    if (ui->ownCore != nullptr) {
        releasePlugin(*ui->ownCore);
        delete ui->ownCore;
    } else if (ui->core != nullptr && ui->core->editSink.context == ui) {
        // The instance's sink, where it is still this UI's (a later UI on the same instance
        // holds its own): nothing may point at this UI once it is gone.
        ui->core->editSink = EditSink{};
    }
    delete ui;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor* /*descriptor*/, const char* pluginUri, const char* /*bundlePath*/,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    const void* parent = findFeature(features, LV2_UI__parent);
    if (parent == nullptr || pluginUri == nullptr || std::strcmp(pluginUri, kLv2Uri) != 0) return nullptr;
    auto* ui = new (std::nothrow) Lv2Ui;
    if (ui == nullptr) return nullptr;
    try {
        ui->write = write;
        ui->controller = controller;
        ui->touch = static_cast<const LV2UI_Touch*>(findFeature(features, LV2_UI__touch));
        ui->hostThread = std::this_thread::get_id();
        if (auto* instance =
                static_cast<Lv2Instance*>(const_cast<void*>(findFeature(features, LV2_INSTANCE_ACCESS_URI)))) {
            ui->core = &instance->core;
        } else {
            ui->ownCore = new PluginCore;
            initPlugin(*ui->ownCore, kModelRate, kModelBlock);
            ui->core = ui->ownCore;
        }
        ui->core->editSink = {ui, beginEdit, performEdit, endEdit, nullptr};
        ui->view = createEditorView(*ui->core);
        if (ui->view == nullptr || !openEditorView(ui->view, const_cast<void*>(parent))) {
            cleanup(ui);
            return nullptr;
        }
        if (widget != nullptr) *widget = ui->core->instrument.editorWindow;
        if (const auto* resize = static_cast<const LV2UI_Resize*>(findFeature(features, LV2_UI__resize));
            resize != nullptr && resize->ui_resize != nullptr) {
            int32_t width = 0, height = 0;
            editorViewSize(*ui->core, &width, &height);
            resize->ui_resize(resize->handle, width, height);
        }
        return ui;
    } catch (...) {
        cleanup(ui);
        return nullptr;
    }
}

// A control port's value, in the port's unit, for the display model: the knob follows within a
// frame (setParam marks it; the view looks once a frame). The echo of the knob's own drag is
// passed over while the press holds it. The instance's own core takes its ports in run (which
// also keeps the ports that a Program change made stale as they are), and the view shows what
// run applied: port events leave it alone.
void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer) {
    auto* ui = static_cast<Lv2Ui*>(handle);
    if (ui == nullptr || ui->ownCore == nullptr) return;
    if (format != 0 || bufferSize != sizeof(float) || buffer == nullptr) return;
    float value = 0.0f;
    std::memcpy(&value, buffer, sizeof value);
    if (value != value) return;  // no value: nothing to show
    PluginCore& core = *ui->core;
    if (port >= kLv2FirstParam && port < kLv2FirstParam + kParamCount) {
        const auto index = static_cast<int32_t>(port - kLv2FirstParam);
        if (ui->dragged.load() == index) return;
        setParam(core, index, portToNormalised(index, value));
    } else if (port == kLv2Program) {
        const int32_t program = programFromPort(value);
        if (program != currentProgram(core)) selectProgram(core, program);
    }
}

int idle(LV2UI_Handle handle) {
    auto* ui = static_cast<Lv2Ui*>(handle);
    if (ui == nullptr) return 1;
    flushEdits(*ui);
    idleEditorView(ui->view);
    flushEdits(*ui);
    return 0;
}

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface{idle};
    if (uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor{kLv2UiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

}  // namespace fennomar

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &fennomar::kDescriptor : nullptr;
}
