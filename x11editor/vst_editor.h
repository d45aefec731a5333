// The VST 2.4 editor object on Linux: the host's rectangle, open, close and idle calls handed
// to the editor view of the effect's core. Host calls from the editor there are none: the
// effect's edit sink is empty.
#pragma once

#include "plugin/editor_view.h"
#include "vst/audio_effect.h"

namespace fennomar {

class qelVst;

class X11Editor : public vst::AEffEditor {
public:
    explicit X11Editor(qelVst* effect);
    ~X11Editor() override;

    // Host's user-interface thread. parent: the host's X11 window id.
    bool open(void* parent) override;
    void close() override;
    // Any host thread but the audio thread.
    void idle() override;

    EditorView* view;  // owned; null when it could not be made
};

}  // namespace fennomar
