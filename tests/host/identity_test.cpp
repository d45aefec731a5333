// What a host sees right after construction: the effect record, the opcode answers, the
// texts and their limits, and the entry point's version query.
#include <cstring>

#include "plugin_fixture.h"

namespace {

// The bits are 1 + 16 + 32 + 256 = 305. The test compares for equality, so one extra or missing
// capability bit fails it.
constexpr int32_t kExpectedFlags = 305;  // HasEditor + CanReplacing + ProgramChunks + IsSynth

// The fixture has only loaded the plug-in here: no open, sample rate or resume has been sent, so
// these are the values a host reads first.
TEST_F(PluginTest, EffectRecordAfterConstruction) {
    vst::AEffect* e = effect();
    EXPECT_EQ(e->magic, vst::kEffectMagic);
    EXPECT_EQ(e->numPrograms, 16);
    EXPECT_EQ(e->numParams, 6);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, kExpectedFlags);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(e->ioRatio, 1.0f);
    // Hosts commonly store this number in saved projects to find the plug-in again, so a changed
    // value would break existing songs.
    EXPECT_EQ(e->uniqueID, 0x517A766B);
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->resvd1, 0);
    EXPECT_EQ(e->resvd2, 0);
    EXPECT_EQ(e->realQualities, 0);
    EXPECT_EQ(e->offQualities, 0);
    EXPECT_NE(e->processReplacing, nullptr);
    // The double-precision entry is filled in although the expected flags lack the bit that
    // announces it (4096).
    EXPECT_NE(e->processDoubleReplacing, nullptr);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->object, nullptr);
    for (char c : e->future) EXPECT_EQ(c, 0);
}

TEST_F(PluginTest, EntryPointAsksTheHostVersionOnce) {
    // Asserted rather than expected, because the next line indexes the first record. The fixture
    // makes no calls after loading, so the list holds just what loading caused.
    ASSERT_EQ(plugin->callbacks().size(), 1u);
    const fennomar::host::CallbackRecord& call = plugin->callbacks()[0];
    EXPECT_FALSE(call.withEffect);
    EXPECT_EQ(call.opcode, vst::audioMasterVersion);
    EXPECT_EQ(call.index, 0);
    EXPECT_EQ(call.value, 0);
    EXPECT_FALSE(call.withPointer);
    EXPECT_EQ(call.opt, 0.0f);
}

TEST(EntryPoint, HostOlderThanVst2GetsNoEffect) {
    std::string error;
    // The last argument is the version the host answers with. Calling load directly, not through
    // loadFennomar, keeps the error text for the check below.
    auto plugin = fennomar::host::Plugin::load(FENNOMAR_PLUGIN_PATH, error, 0);
    EXPECT_EQ(plugin, nullptr);
    EXPECT_NE(error.find("no effect"), std::string::npos) << error;
}

TEST_F(PluginTest, TextsAreTerminatedWithinTheirLimits) {
    struct Case {
        int32_t opcode;
        int32_t index;
        // Counts characters without the terminator: "Modulati" fills all 8 of its limit, so its
        // closing zero is a ninth byte.
        int limit;
        const char* expected;
    };
    // The last three rows ask just outside the valid indices (parameters 0 to 5, programs 0 to 15)
    // and must give an empty text, not a neighbour's name or stale bytes.
    const Case cases[] = {
        {vst::effGetEffectName, 0, 32, "qel417(Fennomar)"},
        {vst::effGetVendorString, 0, 64, "qel"},
        {vst::effGetProductString, 0, 64, "Fennomar"},
        {vst::effGetProgramName, 0, 24, "A.Guitar 1"},
        {vst::effGetProgramNameIndexed, 15, 24, "E.Piano 1"},
        {vst::effGetParamName, 0, 8, "Window"},
        {vst::effGetParamName, 1, 8, "Modulati"},
        {vst::effGetParamName, 2, 8, "Atack"},
        {vst::effGetParamName, 3, 8, "Sustain"},
        {vst::effGetParamName, 4, 8, "HPF"},
        {vst::effGetParamName, 5, 8, "LPF"},
        {vst::effGetParamLabel, 0, 8, "[%]"},
        {vst::effGetParamLabel, 5, 8, "[Hz]"},
        {vst::effGetParamName, 6, 8, ""},
        {vst::effGetParamLabel, -1, 8, ""},
        {vst::effGetProgramNameIndexed, 16, 24, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "opcode " << c.opcode << " index " << c.index);
        const fennomar::host::QueriedText text = plugin->queryText(c.opcode, c.index, c.limit);
        EXPECT_EQ(text.text, c.expected);
        EXPECT_TRUE(text.terminatedInLimit);
        EXPECT_TRUE(text.untouchedBeyond);
    }
}

TEST_F(PluginTest, OpcodeAnswers) {
    struct Case {
        int32_t opcode;
        int32_t index;
        intptr_t expected;
    };
    // Most rows pin a plain 0, so a host can send these opcodes without side answers. The last two
    // numbers are no known opcodes and must fall through to 0 as well.
    const Case cases[] = {
        {vst::effGetProgram, 0, 0},
        {vst::effIdentify, 0, 0x4E764566},
        {vst::effCanBeAutomated, 0, 1},
        {vst::effCanBeAutomated, 5, 1},
        {vst::effGetPlugCategory, 0, 2},
        {vst::effGetVendorVersion, 0, 301},
        {vst::effGetTailSize, 0, 0},
        {vst::effGetVstVersion, 0, 2400},
        {vst::effGetCurrentMidiProgram, 0, -1},
        {vst::effGetNumMidiInputChannels, 0, 0},
        {vst::effGetNumMidiOutputChannels, 0, 0},
        {vst::effGetInputProperties, 0, 0},
        {vst::effGetOutputProperties, 0, 0},
        {vst::effGetVu, 0, 0},
        {vst::effEditDraw, 0, 0},
        {vst::effEditMouse, 0, 0},
        {vst::effEditKey, 0, 0},
        {vst::effEditTop, 0, 0},
        {vst::effEditSleep, 0, 0},
        {vst::effGetNumProgramCategories, 0, 0},
        {vst::effCopyProgram, 0, 0},
        {vst::effConnectInput, 0, 0},
        {vst::effConnectOutput, 0, 0},
        {vst::effGetCurrentPosition, 0, 0},
        {vst::effGetDestinationBuffer, 0, 0},
        {vst::effSetBlockSizeAndSampleRate, 0, 0},
        {vst::effGetErrorText, 0, 0},
        {vst::effIdle, 0, 0},
        {vst::effGetIcon, 0, 0},
        {vst::effSetViewPosition, 0, 0},
        {vst::effKeysRequired, 0, 0},
        {vst::effSetBypass, 0, 0},
        {vst::effVendorSpecific, 0, 0},
        {vst::effGetParameterProperties, 0, 0},
        {vst::effStartProcess, 0, 0},
        {vst::effStopProcess, 0, 0},
        {vst::effSetProcessPrecision, 0, 0},
        {vst::effString2Parameter, 0, 0},
        {9999, 0, 0},
        {-1, 0, 0},
    };
    for (const Case& c : cases) {
        // Fresh and zeroed for each case, so effString2Parameter gets an empty string instead of
        // null. Null for that opcode is covered by the null-pointer test below.
        char scratch[256] = {};
        EXPECT_EQ(plugin->dispatch(c.opcode, c.index, 0, c.opcode == vst::effString2Parameter ? scratch : nullptr),
                  c.expected)
            << "opcode " << c.opcode;
    }
}

TEST_F(PluginTest, CanDoAnswers) {
    EXPECT_EQ(plugin->canDo("receiveVstEvents"), 1);
    EXPECT_EQ(plugin->canDo("receiveVstMidiEvent"), 1);
    // Matching is on the whole string: one letter too many ("receiveVstMidiEvents") or too few
    // ("receiveVstMidiEven") already gives -1, as does the empty string.
    for (const char* other : {"", "sendVstEvents", "receiveVstMidiEvents", "receiveVstMidiEven", "offline", "bypass"})
        EXPECT_EQ(plugin->canDo(other), -1) << '"' << other << '"';
}

TEST_F(PluginTest, NullPointersFromTheHostAreAnsweredWithZero) {
    for (int32_t opcode :
         {vst::effGetProgramName, vst::effSetProgramName, vst::effGetParamLabel, vst::effGetParamDisplay,
          vst::effGetParamName, vst::effEditGetRect, vst::effGetChunk, vst::effSetChunk, vst::effProcessEvents,
          vst::effString2Parameter, vst::effGetProgramNameIndexed, vst::effGetEffectName, vst::effGetVendorString,
          vst::effGetProductString, vst::effCanDo})
        EXPECT_EQ(plugin->dispatch(opcode, 0, 5248, nullptr), 0) << "opcode " << opcode;
}

TEST_F(PluginTest, ProgramIndexOutsideTheBankIsIgnored) {
    // 16 is the first index past the bank and -1 the last one before it. Program 0, current since
    // construction, has to stay selected.
    for (intptr_t value : {intptr_t{16}, intptr_t{-1}, intptr_t{1} << 40}) {
        plugin->dispatch(vst::effSetProgram, 0, value);
        EXPECT_EQ(plugin->program(), 0);
        EXPECT_EQ(plugin->programName(), "A.Guitar 1");
    }
}

TEST_F(PluginTest, BankHoldsTheFactoryProgramsWithTheirHeaders) {
    const char* names[16] = {"A.Guitar 1", "A.Guitar 2", "A.Guitar 3", "A.Guitar 4", "A.Guitar 5", "E.Guitar 1",
                             "E.Guitar 2", "E.Guitar 3", "E.Guitar 4", "E.Guitar 5", "E.Guitar 6", "E.Guitar 7",
                             "E.Guitar 8", "Muted 1",    "Muted 2",    "E.Piano 1"};
    // False asks for the whole bank, true for the current program's record alone.
    const std::vector<uint8_t> bank = plugin->getChunk(false);
    ASSERT_EQ(bank.size(), 5248u);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        // Records lie back to back: number 15 starts at 4920 and ends at 5248, the size asserted
        // above. Within a record the version is at 0, the tag at 4, the two sizes at 36 and 40,
        // and the name at 44.
        const uint8_t* record = bank.data() + 328 * k;
        int32_t formatVersion, recordSize, recordSizeCheck;
        // Copied out with memcpy because the byte buffer should not be read through an int32_t
        // pointer.
        std::memcpy(&formatVersion, record, 4);
        std::memcpy(&recordSize, record + 36, 4);
        std::memcpy(&recordSizeCheck, record + 40, 4);
        EXPECT_EQ(formatVersion, 1);
        EXPECT_EQ(recordSize, 328);
        // The check field is the bitwise complement of the size: ~328 = -329.
        EXPECT_EQ(recordSizeCheck, -329);
        char tag[32];
        std::memcpy(tag, record + 4, 32);
        EXPECT_STREQ(tag, "qel417(Fennomar)");
        // The tag has 16 characters and its terminator at index 16, which the string comparison
        // covers. The padding from 17 to 31 must be zero too, so no leftover memory ends up in
        // saved chunks.
        for (int i = 17; i < 32; ++i) EXPECT_EQ(tag[i], 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(record + 44), names[k]);
        EXPECT_EQ(plugin->programNameIndexed(k), names[k]);
    }
}

TEST_F(PluginTest, SuspendedUntilTheFirstResume) {
    // 0x90 is a note-on, here for note 60 at velocity 100. The same list is sent in all three
    // states, so only suspend and resume can change the answer.
    std::vector<fennomar::host::MidiMessage> note = {{0, 0x90, 60, 100}};
    EXPECT_EQ(plugin->sendMidi(note), 0);
    plugin->resume();
    EXPECT_EQ(plugin->sendMidi(note), 1);
    plugin->suspend();
    EXPECT_EQ(plugin->sendMidi(note), 0);
}

TEST_F(PluginTest, EditorRectangleBeforeAnyOpen) {
    vst::ERect* rect = nullptr;
    // The plug-in writes the address of its own rectangle into the pointer, so the caller passes
    // the pointer's address and frees nothing.
    EXPECT_EQ(plugin->dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 104);
    EXPECT_EQ(rect->right, 364);
#ifndef _WIN32
    // Without a parent window there is nothing to open; the calls stay harmless.
    EXPECT_EQ(plugin->dispatch(vst::effEditOpen, 0, 0, nullptr), 1);
    EXPECT_EQ(plugin->dispatch(vst::effEditIdle), 0);
    EXPECT_EQ(plugin->dispatch(vst::effEditClose), 0);
    vst::ERect* again = nullptr;
    EXPECT_EQ(plugin->dispatch(vst::effEditGetRect, 0, 0, &again), 1);
    // The same address must come back after an open and close, so a rectangle pointer a host has
    // kept still matches.
    EXPECT_EQ(again, rect);
#endif
}

TEST(Lifecycle, ManyQuickOpenCloseCyclesAsAScanningHostMakes) {
    for (int i = 0; i < 50; ++i) {
        auto plugin = loadFennomar();
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->effectName(), "qel417(Fennomar)");
        plugin->dispatch(vst::effOpen);
        // Even rounds start processing and odd ones do not, so close is tried 25 times on a
        // running plug-in and 25 times on one that was merely opened.
        if (i % 2 == 0) plugin->start(48000.0f, 256);
        plugin->close();
        EXPECT_EQ(plugin->effect(), nullptr);
        // An open plug-in answers 301 here, so 0 shows that a call after close no longer reaches
        // it.
        EXPECT_EQ(plugin->dispatch(vst::effGetVendorVersion), 0);
    }
}

TEST(Lifecycle, SeveralInstancesLiveSideBySide) {
    auto first = loadFennomar();
    auto second = loadFennomar();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->effect(), second->effect());
    // Both instances are alive at once. Selecting a program in the first must leave the second at
    // 0, which would fail if the current program were kept in shared static data.
    first->setProgram(3);
    EXPECT_EQ(first->program(), 3);
    EXPECT_EQ(second->program(), 0);
}

}  // namespace
