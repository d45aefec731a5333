// An Instrument built the way the effect object builds it, without the host interface.
#pragma once

#include <memory>

#include "instrument/instrument.h"

// Construction fills in defaults, connects the busy flags, initialises the instrument and, only
// for a rate above 0, sets up that rate; destruction releases the instrument.
struct TestInstrument {
    explicit TestInstrument(float rate = 0.0f) {
        fennomar::setInstrumentDefaults(instrument, 44100.0f, 1024, path);
        instrument.busy = &busy;
        fennomar::initInstrument(instrument);
        if (rate > 0.0f) setRate(rate);
    }
    ~TestInstrument() { fennomar::releaseInstrument(instrument); }
    // A memberwise copy's instrument.busy would still point at the source object's flags.
    TestInstrument(const TestInstrument&) = delete;
    TestInstrument& operator=(const TestInstrument&) = delete;

    void setRate(float rate) {
        // Called while instrument.sampleRate still holds the previous rate; the new one is stored
        // afterwards.
        fennomar::setupSampleRate(instrument, rate);
        instrument.sampleRate = rate;
    }
    fennomar::ToneEngine& engine() { return *instrument.engine; }
    fennomar::ProgramRecord& program() { return *instrument.engine->program; }

    char path[fennomar::kPathLength] = "/plugins/Fennomar.so";
    fennomar::BusyFlags busy;
    fennomar::Instrument instrument;
};
