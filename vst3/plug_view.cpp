// The editor view: the shared editor window as a child of the host's window, 364 x 104 and
// not resizable. On Linux the host's run loop, where its frame offers one, handles the
// window's connection (an event handler on its descriptor) and repaints (a timer); otherwise
// the editor's own thread does.
#include "vst3/plug_view.h"

#include <cstring>
#include <new>

#include "plugin/editor_view.h"
#include "vst3/ref_counted.h"

namespace fennomar::vst3 {

namespace {

using namespace Steinberg;

#if SMTG_OS_LINUX
const FIDString kPlatformType = kPlatformTypeX11EmbedWindowID;
// In milliseconds: 1000 / 16 gives about 62 timer calls a second.
constexpr Linux::TimerInterval kFrameInterval = 16;  // about one frame at 60 Hz

using ViewBase = RefCounted<IPlugView, Linux::IEventHandler, Linux::ITimerHandler>;
#else
const FIDString kPlatformType = kPlatformTypeHWND;

using ViewBase = RefCounted<IPlugView>;
#endif

// Owns one EditorView from construction to destruction, while the window inside it comes and goes:
// attached opens it, removed closes it, and the pair may repeat. open_ tells which of the two
// states holds, and runLoop_ is set only while this object uses the host's loop.
class PlugView : public ViewBase {
public:
    PlugView(PluginCore& core, FUnknown* owner, EditorView* view) : core_(core), owner_(owner), view_(view) {
        if (owner_ != nullptr) owner_->addRef();
    }

    // The order matters: removed leaves the run loop and closes the window, then the view goes,
    // and the owner is released last because core_ may die with it.
    ~PlugView() override {
        if (open_) removed();
        destroyEditorView(view_);
        if (owner_ != nullptr) owner_->release();
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (object == nullptr) return kInvalidArgument;
        // On Linux several bases derive from FUnknown, so a direct cast would be ambiguous. Going
        // through IPlugView settles it and gives the same FUnknown pointer at each query.
        if (offerInterface<FUnknown, IPlugView>(this, iid, object) || offerInterface<IPlugView>(this, iid, object))
            return kResultOk;
#if SMTG_OS_LINUX
        if (offerInterface<Linux::IEventHandler>(this, iid, object) ||
            offerInterface<Linux::ITimerHandler>(this, iid, object))
            return kResultOk;
#endif
        *object = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
        return type != nullptr && std::strcmp(type, kPlatformType) == 0 ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API attached(void* parent, FIDString type) override {
        if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
        // A second attach without a removed in between first undoes the old one; otherwise the
        // timer would be registered twice and the loop's reference lost.
        if (open_) removed();
        if (!openEditorView(view_, parent)) return kResultFalse;
        open_ = true;
#if SMTG_OS_LINUX
        // The host's run loop, where it has one, takes the window's events and repaints.
        void* loop = nullptr;
        // The query hands over a reference, which removed releases. The frame is asked only here,
        // so setFrame has to come before attached for the run loop to be used.
        if (frame_ != nullptr && frame_->queryInterface(Linux::IRunLoop::iid, &loop) == kResultOk && loop != nullptr) {
            runLoop_ = static_cast<Linux::IRunLoop*>(loop);
            const int fd = editorViewFd(view_);
            if (fd >= 0) runLoop_->registerEventHandler(this, fd);
            runLoop_->registerTimer(this, kFrameInterval);
        }
#endif
        return kResultOk;
    }

    tresult PLUGIN_API removed() override {
        if (!open_) return kResultFalse;
#if SMTG_OS_LINUX
        if (runLoop_ != nullptr) {
            // Unregistering comes before the close, so that the loop keeps no callback for a
            // closed window, and before the release, while the loop pointer is still held.
            runLoop_->unregisterTimer(this);
            runLoop_->unregisterEventHandler(this);
            runLoop_->release();
            runLoop_ = nullptr;
        }
#endif
        closeEditorView(view_);
        open_ = false;
        return kResultOk;
    }

    // kResultFalse says the event was not used, which leaves wheel and keys to the host.
    tresult PLUGIN_API onWheel(float /*distance*/) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16 /*key*/, int16 /*keyCode*/, int16 /*modifiers*/) override {
        return kResultFalse;
    }
    tresult PLUGIN_API onKeyUp(char16 /*key*/, int16 /*keyCode*/, int16 /*modifiers*/) override { return kResultFalse; }

    tresult PLUGIN_API getSize(ViewRect* size) override {
        if (size == nullptr) return kInvalidArgument;
        int32_t width = 0;
        int32_t height = 0;
        editorViewSize(core_, &width, &height);
        *size = ViewRect(0, 0, width, height);
        return kResultOk;
    }

    tresult PLUGIN_API onSize(ViewRect* newSize) override { return newSize != nullptr ? kResultOk : kInvalidArgument; }
    tresult PLUGIN_API onFocus(TBool /*state*/) override { return kResultOk; }

    tresult PLUGIN_API setFrame(IPlugFrame* frame) override {
        // Kept without a reference of its own; null clears it.
        frame_ = frame;
        return kResultOk;
    }

    tresult PLUGIN_API canResize() override { return kResultFalse; }

    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override {
        if (rect == nullptr) return kInvalidArgument;
        // Whatever the host proposes is overwritten: 500 x 300 comes back as the editor's own
        // size.
        getSize(rect);
        return kResultTrue;
    }

#if SMTG_OS_LINUX
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor /*fd*/) override { idleEditorView(view_); }
    void PLUGIN_API onTimer() override { idleEditorView(view_); }
#endif

private:
    PluginCore& core_;
    FUnknown* owner_;
    EditorView* view_;
    IPlugFrame* frame_ = nullptr;
#if SMTG_OS_LINUX
    Linux::IRunLoop* runLoop_ = nullptr;
#endif
    bool open_ = false;
};

}  // namespace

IPlugView* createPlugView(PluginCore& core, FUnknown* owner) {
    try {
        EditorView* view = createEditorView(core);
        if (view == nullptr) return nullptr;
        // The nothrow form returns null without running the constructor, so owner has gained no
        // reference and only the view needs undoing. On success the count starts at 1, which is
        // the caller's reference.
        auto* plugView = new (std::nothrow) PlugView(core, owner, view);
        if (plugView == nullptr) destroyEditorView(view);
        return plugView;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace fennomar::vst3
