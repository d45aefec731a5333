// What a host reads of the bundle: the factory, the class ids that match the VST 2.4 form's,
// the parameters with their ids, the program list and the MIDI mapping.
#include <array>
#include <cctype>
#include <cstring>
#include <set>
#include <tuple>

#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>
#include "vst3_fixture.h"

namespace vst3test {
namespace {

using namespace Steinberg;
using fennomar::host::vst3::narrow;

// The guideline's bytes: 'V','S', then 'T' or 'E', the unique id, nine name characters in
// lower case; laid out in COM order on Windows.
std::array<uint8_t, 16> expectedClassId(int32_t uniqueId, const std::string& name, char third) {
    // With the id 'Qzvk' checked below, the layout before any swap is V, S, T or E, then Q, z, v,
    // k in bytes 3 to 6 and the name in bytes 7 to 15.
    std::array<uint8_t, 16> b{};
    b[0] = 'V';
    b[1] = 'S';
    b[2] = static_cast<uint8_t>(third);
    // The id goes in with its highest byte first; the cast to unsigned keeps the shift free of
    // sign bits.
    for (int i = 0; i < 4; ++i) b[3 + i] = static_cast<uint8_t>(static_cast<uint32_t>(uniqueId) >> (24 - 8 * i));
    // A name shorter than nine characters leaves the remaining bytes zero.
    for (size_t i = 0; i < 9; ++i) b[7 + i] = i < name.size() ? static_cast<uint8_t>(std::tolower(name[i])) : 0;
#ifdef _WIN32
    // COM stores the first four bytes as one little-endian number and the next two pairs as 16-bit
    // ones, so V S T Q becomes Q T S V, and the name's first character trades places with the id's
    // last byte. Bytes 8 to 15 keep their order.
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::swap(b[4], b[5]);
    std::swap(b[6], b[7]);
#endif
    return b;
}

// A TUID parameter is only a pointer, and comparing two of them would compare addresses. The copy
// into an array makes EXPECT_EQ compare all sixteen bytes.
std::array<uint8_t, 16> bytesOf(const TUID id) {
    std::array<uint8_t, 16> b{};
    std::memcpy(b.data(), id, 16);
    return b;
}

// The name and unique id are read from the loaded VST 2.4 form, so the expected class ids follow
// from what that form reports at run time.
TEST(Vst3Identity, FactoryAndClassIdsMatchTheVst2Form) {
    auto vst2 = loadVst2();
    auto vst3 = loadBundle();
    ASSERT_TRUE(vst2 && vst3);
    const std::string name = vst2->effectName();
    const int32_t uniqueId = vst2->effect()->uniqueID;
    EXPECT_EQ(uniqueId, ('Q' << 24) | ('z' << 16) | ('v' << 8) | 'k');

    PFactoryInfo factoryInfo;
    ASSERT_EQ(vst3->factory()->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "qel");
    ASSERT_EQ(vst3->factory()->countClasses(), 2);

    // The query hands out a reference of its own, given back once both class infos have been
    // copied into local structures.
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ(vst3->factory()->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)), kResultOk);
    PClassInfo2 component;
    PClassInfo2 controller;
    // The class order is part of what is checked: index 0 is the component, index 1 the
    // controller.
    ASSERT_EQ(factory2->getClassInfo2(0, &component), kResultOk);
    ASSERT_EQ(factory2->getClassInfo2(1, &controller), kResultOk);
    factory2->release();
    EXPECT_STREQ(component.category, kVstAudioEffectClass);
    EXPECT_STREQ(component.subCategories, "Instrument|Synth");
    EXPECT_STREQ(component.vendor, "qel");
    EXPECT_EQ(std::string(component.name), name);
    EXPECT_STREQ(component.version, "3.0.1");
    EXPECT_STREQ(controller.category, kVstComponentControllerClass);

    EXPECT_EQ(bytesOf(component.cid), expectedClassId(uniqueId, name, 'T'));
    EXPECT_EQ(bytesOf(controller.cid), expectedClassId(uniqueId, name, 'E'));
    // The component itself must name the same controller class as the factory lists, since a host
    // uses this id to create the matching controller.
    TUID controllerId;
    ASSERT_EQ(vst3->component()->getControllerClassId(controllerId), kResultOk);
    EXPECT_EQ(bytesOf(controllerId), bytesOf(controller.cid));
}

TEST(Vst3Identity, ParametersAreTheVst2IndicesWithTheirNames) {
    auto vst2 = loadVst2();
    auto vst3 = loadBundle();
    ASSERT_TRUE(vst2 && vst3);
    Vst::IEditController* controller = vst3->controller();
    // 183 in all: indices 0 to 5 are the instrument's own, 6 is the program, and 7 to 182 are
    // eleven MIDI controllers on each of sixteen channels.
    ASSERT_EQ(controller->getParameterCount(), 6 + 1 + 11 * 16);
    // The full names: the VST 2.4 form shows the first eight characters.
    const char* const names[6] = {"Window", "Modulation", "Atack", "Sustain", "HPF", "LPF"};
    for (int32 i = 0; i < 6; ++i) {
        Vst::ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<Vst::ParamID>(i));
        EXPECT_EQ(narrow(info.title), names[i]);
        // "Modulation" is compared as "Modulati", while a name of eight characters or fewer is
        // compared whole.
        EXPECT_EQ(narrow(info.title).substr(0, 8), vst2->paramName(i));
        EXPECT_EQ(narrow(info.units), vst2->paramLabel(i));
        EXPECT_TRUE(info.flags & Vst::ParameterInfo::kCanAutomate);
        EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(info.id)), vst2->getParameter(i));
        // The text of the current value is the VST 2.4 display.
        Vst::String128 text{};
        ASSERT_EQ(controller->getParamStringByValue(info.id, controller->getParamNormalized(info.id), text), kResultOk);
        EXPECT_EQ(narrow(text), vst2->paramDisplay(i));
        // ... and reads back to a value of the same text.
        Vst::ParamValue back = -1;
        // The round trip is compared as text and not as a number, because a display with few
        // digits can stand for a range of values. The start value of -1 lies outside the
        // normalized range.
        ASSERT_EQ(controller->getParamValueByString(info.id, text, back), kResultOk);
        Vst::String128 again{};
        controller->getParamStringByValue(info.id, back, again);
        EXPECT_EQ(narrow(again), narrow(text));
    }
    Vst::ParameterInfo program{};
    ASSERT_EQ(controller->getParameterInfo(6, program), kResultOk);
    EXPECT_TRUE(program.flags & Vst::ParameterInfo::kIsProgramChange);
    // A step count is one less than the number of values: sixteen programs give 15 steps, and
    // program p sits at p / 15.
    EXPECT_EQ(program.stepCount, 15);
    EXPECT_EQ(program.unitId, Vst::kRootUnitId);
    // The hidden parameters of the MIDI mapping are listed, hidden and distinct.
    std::set<Vst::ParamID> ids;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        ids.insert(info.id);
        if (i > 6) {
            EXPECT_TRUE(info.flags & Vst::ParameterInfo::kIsHidden);
        }
    }
    // A repeated id would be stored once in the set and make it smaller than the count, so
    // equality proves all ids distinct, the seven visible ones included.
    EXPECT_EQ(ids.size(), static_cast<size_t>(controller->getParameterCount()));
}

// Each pair of channel and controller must get a parameter of its own, because the parameter id is
// all that later tells the plug-in which channel and controller moved.
TEST(Vst3Identity, MidiMappingCoversTheInstrumentsControllersOnEveryChannel) {
    auto vst3 = loadBundle();
    ASSERT_TRUE(vst3);
    Vst::IMidiMapping* mapping = vst3->controllerInterface<Vst::IMidiMapping>();
    ASSERT_NE(mapping, nullptr);
    std::set<Vst::ParamID> ids;
    for (int16 channel = 0; channel < 16; ++channel) {
        for (Vst::CtrlNumber c :
             {Vst::CtrlNumber(Vst::kPitchBend), Vst::CtrlNumber(6), Vst::CtrlNumber(7), Vst::CtrlNumber(10),
              Vst::CtrlNumber(11), Vst::CtrlNumber(20), Vst::CtrlNumber(21), Vst::CtrlNumber(100), Vst::CtrlNumber(101),
              Vst::CtrlNumber(120), Vst::CtrlNumber(123)}) {
            Vst::ParamID id = 0;
            ASSERT_EQ(mapping->getMidiControllerAssignment(0, channel, c, id), kResultTrue) << c;
            // Ids 0 to 5 belong to the instrument's parameters, so a mapped controller must not
            // land on them.
            EXPECT_GE(id, 6u);
            ids.insert(id);
        }
        Vst::ParamID id = 0;
        // Controllers the instrument does not map are refused, on each channel alike.
        for (Vst::CtrlNumber other : {Vst::CtrlNumber(1), Vst::CtrlNumber(64), Vst::CtrlNumber(Vst::kAfterTouch)})
            EXPECT_EQ(mapping->getMidiControllerAssignment(0, channel, other, id), kResultFalse) << other;
    }
    EXPECT_EQ(ids.size(), 16u * 11u);
    Vst::ParamID id = 0;
    // Bus 1 and channel 16 are each the first value past the valid range; controller 7 is mapped
    // on bus 0, so only the bus or the channel can cause the refusal.
    EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 7, id), kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 16, 7, id), kResultFalse);
    mapping->release();
}

// Controllers 20 and 21 set "Modulation" and "Atack" of the current program: told of the
// mapped parameter's change, as a host tells it, the controller shows the values the VST 2.4
// form shows after the same controller, and asks the host to read them again.
TEST(Vst3Identity, MappedControllersOfProgramValuesShowInTheController) {
    auto vst2 = loadVst2();
    auto vst3 = loadBundle();
    ASSERT_TRUE(vst2 && vst3);
    vst2->start(44100.0f, 64);
    fennomar::host::AudioBuffers buffers(2, 64);
    Vst::IMidiMapping* mapping = vst3->controllerInterface<Vst::IMidiMapping>();
    ASSERT_NE(mapping, nullptr);
    // Both instances live through all four cases, so the values build up: the third case
    // overwrites the second one's controller 21, and each comparison also covers what earlier
    // cases left behind.
    for (const auto& [channel, controller, value] : {std::tuple{0, 20, 77}, {3, 21, 30}, {0, 21, 127}, {9, 20, 0}}) {
        // The status byte joins the control change code with the channel, so channel 3 gives 0xB3.
        vst2->sendMidi({{0, uint8_t(0xB0 | channel), uint8_t(controller), uint8_t(value)}});
        // The block is processed before the parameters are read, so that the message at frame 0
        // has been played by then.
        vst2->process(buffers, 64);
        Vst::ParamID id = 0;
        ASSERT_EQ(mapping->getMidiControllerAssignment(0, int16(channel), Vst::CtrlNumber(controller), id),
                  kResultTrue);
        // Emptied for each case, so that a record left by an earlier one cannot satisfy the check
        // below.
        vst3->handler().records.clear();
        // The 7-bit value travels as a fraction: 77 goes in as about 0.6063 and must have the same
        // effect as the MIDI value 77.
        ASSERT_EQ(vst3->controller()->setParamNormalized(id, value / 127.0), kResultOk);
        for (int32 i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(static_cast<float>(vst3->controller()->getParamNormalized(i)), vst2->getParameter(i))
                << "controller " << controller << ", parameter " << i;
        ASSERT_FALSE(vst3->handler().records.empty());
        EXPECT_EQ(vst3->handler().records.back().kind, 'r');
    }
    mapping->release();
}

TEST(Vst3Identity, ProgramListNamesTheSixteenProgramsAndTheParameterSelectsThem) {
    auto vst2 = loadVst2();
    auto vst3 = loadBundle();
    ASSERT_TRUE(vst2 && vst3);
    Vst::IUnitInfo* units = vst3->controllerInterface<Vst::IUnitInfo>();
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->getUnitCount(), 1);
    Vst::UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    ASSERT_EQ(units->getProgramListCount(), 1);
    Vst::ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    // The single unit must point at the single program list, which is how a host finds the names
    // that belong to it.
    EXPECT_EQ(unit.programListId, list.id);
    ASSERT_EQ(list.programCount, 16);
    Vst::IEditController* controller = vst3->controller();
    for (int32 p = 0; p < 16; ++p) {
        Vst::String128 name{};
        ASSERT_EQ(units->getProgramName(list.id, p, name), kResultOk);
        EXPECT_EQ(narrow(name), vst2->programNameIndexed(p));
        Vst::String128 shown{};
        // Id 100 is the program parameter, though its index is 6. Its text at p / 15 must be the
        // name the list gives for program p.
        ASSERT_EQ(controller->getParamStringByValue(100, p / 15.0, shown), kResultOk);
        EXPECT_EQ(narrow(shown), narrow(name));
    }
    Vst::String128 name{};
    // Index 16 is one past the last program and must fail.
    EXPECT_NE(units->getProgramName(list.id, 16, name), kResultOk);
    units->release();

    // Selecting a program through the parameter brings its six values, and the host is told.
    vst2->setProgram(9);
    // Program 9 is 9 / 15 = 0.6 on the normalized scale.
    ASSERT_EQ(controller->setParamNormalized(100, 9 / 15.0), kResultOk);
    EXPECT_NEAR(controller->getParamNormalized(100), 9 / 15.0, 1e-12);
    for (int32 i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(i)), vst2->getParameter(i)) << i;
    // This must stop the test when it fails, as back() on an empty list is undefined.
    ASSERT_FALSE(vst3->handler().records.empty());
    EXPECT_EQ(vst3->handler().records.back().kind, 'r');
    // The comparison is exact, so the request may carry no other restart flag beside the one for
    // changed values.
    EXPECT_EQ(static_cast<int32>(vst3->handler().records.back().value), Vst::kParamValuesChanged);
}

}  // namespace
}  // namespace vst3test
