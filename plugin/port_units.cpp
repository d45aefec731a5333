// The six parameters' port ranges and their conversion to normalised values.
#include "plugin/port_units.h"

#include <cmath>

#include "program/factory_programs.h"
#include "program/program_record.h"
#include "tone/parameter_application.h"

namespace fennomar {

namespace {

// The parameter application takes normalised value v to the integer offset + trunc(v x (span +
// 0.9)) (tone/parameter_application.cpp). The nearest float to k / span lands inside
// [k, k + 1) for every k in 0..span: the product's rounding errors are a few parts in 10^7 of
// k, the 0.9 / span margin far more. The unit tests check every k.
constexpr PortUnit kUnits[] = {
    {"window", 0, 100, false},    {"modulation", 0, 100, false}, {"atack", -80, 100, false},
    {"sustain", -99, 100, false}, {"hpf", 10, 1500, true},       {"lpf", 2000, 20000, true},
};

constexpr int32_t kUnitCount = static_cast<int32_t>(sizeof kUnits / sizeof kUnits[0]);

int32_t limitedIndex(int32_t index) { return index >= 0 && index < kUnitCount ? index : 0; }

int32_t nearestInRange(float value, int32_t minimum, int32_t maximum) {
    if (!(value >= static_cast<float>(minimum))) return minimum;  // NaN too
    if (value >= static_cast<float>(maximum)) return maximum;
    return static_cast<int32_t>(std::lround(value));
}

}  // namespace

const PortUnit& portUnit(int32_t index) { return kUnits[limitedIndex(index)]; }

int32_t portDefault(int32_t index) {
    const ProgramRecord& first = factoryRow(0);
    const PortUnit& unit = portUnit(index);
    switch (limitedIndex(index)) {
    case 0: return first.window;
    case 1: return first.modulation;
    case 2: return first.attack;
    case 3: return first.sustain;
    case 4: return nearestInRange(first.hpfFreq, unit.minimum, unit.maximum);
    default: return nearestInRange(first.lpfFreq, unit.minimum, unit.maximum);
    }
}

float portToNormalised(int32_t index, float portValue) {
    const PortUnit& unit = portUnit(index);
    const int32_t k = nearestInRange(portValue, unit.minimum, unit.maximum) - unit.minimum;
    return static_cast<float>(static_cast<double>(k) / static_cast<double>(unit.maximum - unit.minimum));
}

int32_t normalisedToPort(int32_t index, float normalised) {
    // What the parameter application sets for the value, limited to 0 .. 1 as the host's
    // parameter is (NaN: 0): a knob edit and the port written for it then agree.
    const float v = normalised > 0.0f ? (normalised < 1.0f ? normalised : 1.0f) : 0.0f;
    const PortUnit& unit = portUnit(index);
    const int32_t setting = parameterSetting(static_cast<uint32_t>(limitedIndex(index)), v);
    return setting < unit.minimum ? unit.minimum : (setting > unit.maximum ? unit.maximum : setting);
}

int32_t programFromPort(float portValue) { return nearestInRange(portValue, 0, kBankSize - 1); }

}  // namespace fennomar
