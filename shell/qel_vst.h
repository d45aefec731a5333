// The effect object that the host drives.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin/plugin_core.h"
#include "vst/audio_effect.h"

namespace fennomar {

constexpr int kCachedTextSize = 44;

class qelVst : public vst::AudioEffectX {
public:
    explicit qelVst(vst::HostCallback host);
    ~qelVst() override;

    // Programs and chunks.
    void setProgram(int32_t program) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;

    // Parameters.
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    void getParameterLabel(int32_t index, char* text) override;

    // Audio.
    void setSampleRate(float newRate) override;
    void suspend() override;
    void resume() override;
    int32_t processEvents(vst::VstEvents* events) override;
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;

    // Description.
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;
    int32_t canDo(char* text) override;

    // The one-shot parameter cache: index (-1 for none), value and text. The index is
    // emptied by every engine change, which may come from the audio thread.
    std::atomic<int32_t> cachedParam{-1};
    float cachedValue = 0.0f;
    char cachedText[kCachedTextSize] = {};
    PluginCore core;  // the instrument and everything every format does the same way
};

}  // namespace fennomar
