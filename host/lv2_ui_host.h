// A small LV2 UI host: loads a UI library by path, instantiates its first UI as a child of a
// given X11 window with the features a Linux host offers (ui:parent, ui:resize, ui:touch and,
// when given, instance access), records what the UI writes to the ports and drives it through
// its idle interface. Used from one thread, the host's UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fennomar::host {

// One call of the UI to the host: a port write (format 0, one float) or a touch notice.
struct UiCall {
    char kind;  // 'w'rite, 't'ouch
    uint32_t port;
    float value;        // the written value; touch: 1 grabbed, 0 released
    bool onHostThread;  // made on the thread that instantiated the UI
};

struct UiFeatures {
    void* instance = nullptr;  // an LV2_Handle for instance access; null: not offered
    bool resize = true;
    bool touch = true;
};

class Lv2Ui {
public:
    // Loads the library and finds its lv2ui_descriptor. Null and error set on failure.
    static std::unique_ptr<Lv2Ui> load(const std::string& path, std::string& error);
    ~Lv2Ui();

    const char* uri() const;
    // Instantiates the first UI for pluginUri with parent as ui:parent; false when refused.
    bool instantiate(const std::string& pluginUri, unsigned long parent, const UiFeatures& features);
    void cleanup();
    bool running() const { return handle_ != nullptr; }
    void portEvent(uint32_t port, float value);
    // One idle call; false without an idle interface or when the UI says it has closed.
    bool idle();

    unsigned long widget() const { return widget_; }
    int resizedWidth = 0, resizedHeight = 0;  // the UI's last ui:resize request
    // The calls recorded since the last take.
    std::vector<UiCall> takeCalls();

    // Recorders, called by the UI.
    void record(const UiCall& call);

private:
    Lv2Ui() = default;
    void* library_ = nullptr;
    const void* descriptor_ = nullptr;  // LV2UI_Descriptor
    void* handle_ = nullptr;
    void* offer_ = nullptr;  // the features of the running UI
    unsigned long widget_ = 0;
    std::mutex callsLock_;
    std::vector<UiCall> calls_;
};

}  // namespace fennomar::host
