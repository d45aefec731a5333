// The plug-in's editor window (Windows).
#pragma once

#include "shell/instrument.h"
#include "vst/gui_editor.h"

namespace fennomar {

class qelVst;

class qelGui : public vst::AEffGUIEditor, public vst::CControlListener {
public:
    qelGui(qelVst* effect, Instrument* instrument);
    ~qelGui() override;

    bool open(void* parent) override;
    void close() override;

    Instrument* instrument;
    qelVst* owner;
};

}  // namespace fennomar
