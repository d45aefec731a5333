// The editor kit's base for editors that draw their own window (Windows). Constructing it
// makes the editor its effect's editor; it initialises OLE for the constructing thread and
// uninitialises it at destruction.
#pragma once

#include "vst/audio_effect.h"

namespace vst {

class AEffGUIEditor : public AEffEditor {
public:
    explicit AEffGUIEditor(AudioEffect* owner);
    ~AEffGUIEditor() override;

    bool setKnobMode(int32_t mode) override;

protected:
    unsigned long openTicks = 0;  // tick count at construction
    static int32_t knobMode;
};

// Listener interface of the kit; the editor's operations do nothing.
class CControlListener {
public:
    virtual ~CControlListener() = default;
};

}  // namespace vst
