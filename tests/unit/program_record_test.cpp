// The record format, its validity rule, the factory bank and the instrument's description.
#include <gtest/gtest.h>

#include <cstring>

#include "instrument/developer_file.h"
#include "instrument_fixture.h"
#include "program/factory_programs.h"
#include "program/program_record.h"

using namespace fennomar;

namespace {

// Checks which header changes make a program record invalid, what the factory rows contain, and
// what a new instrument holds before anything is played. validRecord supplies a zeroed and stamped
// record, and each validity case then alters a fresh one, so a verdict depends on that case's
// change alone. Byte 44 is the dividing line between header and content: factory rows must be zero
// before it, while bank entries carry a stamped header there and must equal their factory row from
// it onward. The other tests pin table values, description fields and strings, so a deliberate
// change to those has to be made here too.
ProgramRecord validRecord() {
    ProgramRecord record;
    std::memset(&record, 0, sizeof record);
    stampHeader(record);
    return record;
}

TEST(ProgramRecord, ValidityRule) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(ProgramRecord&);
        bool valid;
    };
    const Case cases[] = {
        {"as stamped", [](ProgramRecord&) {}, true},
        {"other text after six characters",
         [](ProgramRecord& r) { std::strcpy(r.productTag, "qel417 something else"); }, true},
        {"exactly six characters",
         [](ProgramRecord& r) {
             // Clears the whole field first, since strcpy would leave the rest of the stamped text
             // behind the new terminator.
             std::memset(r.productTag, 0, 32);
             std::strcpy(r.productTag, "qel417");
         },
         true},
        {"sixth character differs", [](ProgramRecord& r) { r.productTag[5] = '8'; }, false},
        {"first character differs", [](ProgramRecord& r) { r.productTag[0] = 'Q'; }, false},
        {"short tag",
         [](ProgramRecord& r) {
             // Without the clearing, strcpy would write only indices 0 to 4, and the stamped sixth
             // character would still be in place at index 5.
             std::memset(r.productTag, 0, 32);
             std::strcpy(r.productTag, "qel4");
         },
         false},
        {"recordSizeCheck 0", [](ProgramRecord& r) { r.recordSizeCheck = 0; }, false},
        {"recordSizeCheck -328", [](ProgramRecord& r) { r.recordSizeCheck = -328; }, false},
        {"recordSize 329",
         [](ProgramRecord& r) {
             // Size and check are changed together, so the pair still agrees (~329 is -330) and
             // the record must be refused for the size itself.
             r.recordSize = 329;
             r.recordSizeCheck = ~329;
         },
         false},
        {"formatVersion 2", [](ProgramRecord& r) { r.formatVersion = 2; }, false},
        {"formatVersion 0", [](ProgramRecord& r) { r.formatVersion = 0; }, false},
    };
    for (const Case& c : cases) {
        ProgramRecord record = validRecord();
        c.change(record);
        EXPECT_EQ(isValidRecord(record), c.valid) << c.what;
    }
}

TEST(ProgramRecord, FactoryRowsCarryNoHeader) {
    for (int k = 0; k < kBankSize; ++k) {
        const ProgramRecord& row = factoryRow(k);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&row);
        for (int i = 0; i < 44; ++i) EXPECT_EQ(bytes[i], 0) << "row " << k << " byte " << i;
        // The OR is 0 only when each padding byte is 0, so one expectation covers them all.
        EXPECT_EQ(row.pad[0] | row.pad[1] | row.pad[2], 0);
        for (const WaveComponent& c : row.components) EXPECT_EQ(c.pad[0] | c.pad[1], 0);
        for (const EnvelopeSpec& e : row.envelopes) EXPECT_EQ(e.pad, 0);
    }
}

TEST(FactoryBank, SpotValuesOfTheTable) {
    // A few values from every group of the factory table, the extremes among them.
    const ProgramRecord& guitar = factoryRow(0);
    EXPECT_EQ(guitar.window, 22);
    EXPECT_EQ(guitar.modulation, 32);
    EXPECT_EQ(guitar.lfoRate, 102);
    EXPECT_EQ(guitar.bandMix, -50);
    // Negative times are legal values: the level delay works with the magnitude, so -3 still gives
    // a delay of one frame at 44100 Hz.
    EXPECT_EQ(guitar.levelDelayTime, -3);
    // Exact float comparison is right here, because these are stored constants and not results of
    // a calculation.
    EXPECT_EQ(guitar.hpfFreq, 100.0f);
    EXPECT_EQ(guitar.lpfFreq, 20000.0f);
    EXPECT_EQ(guitar.components[0].shape, PmSine);
    EXPECT_EQ(guitar.components[0].gain, 0.8f);
    EXPECT_EQ(guitar.components[2].shape, CosinePulse);
    EXPECT_EQ(guitar.components[3].repeats, 2);
    EXPECT_EQ(guitar.components[3].p1, 20.0f);
    EXPECT_EQ(guitar.envelopes[0].sustainMs, 7000);
    EXPECT_EQ(guitar.envelopes[1].peakLevel, 100);
    EXPECT_EQ(guitar.envelopes[2].releaseMs, 25);

    const ProgramRecord& e6 = factoryRow(10);
    EXPECT_STREQ(e6.name, "E.Guitar 6");
    // A mix above 100 is part of the factory data, so this field must not be treated as limited to
    // 100.
    EXPECT_EQ(e6.bandMix, 110);
    EXPECT_EQ(e6.components[0].gain, 5.0f);
    EXPECT_EQ(e6.components[1].shape, 0);
    EXPECT_EQ(e6.lpfFreq, 13000.0f);
    EXPECT_EQ(e6.velocityTime, 100);

    const ProgramRecord& piano = factoryRow(15);
    EXPECT_EQ(piano.levelDelayTime, 50);
    EXPECT_EQ(piano.components[1].p1, 15.0f);
    EXPECT_EQ(piano.components[3].p1, 50.0f);
    EXPECT_EQ(piano.envelopes[0].sustainMs, 8000);
    EXPECT_EQ(piano.envelopes[1].sustainMs, 3000);

    const ProgramRecord& muted = factoryRow(13);
    EXPECT_EQ(muted.sustain, -75);
    // Likewise a peak level may exceed 100.
    EXPECT_EQ(factoryRow(4).envelopes[1].peakLevel, 125);
    EXPECT_EQ(factoryRow(12).attack, -70);
}

TEST(Instrument, DescriptionAfterInitialisation) {
    TestInstrument t;
    const Instrument& i = t.instrument;
    EXPECT_EQ(i.uniqueId, 0x517A766B);
    EXPECT_EQ(i.version, 301);
    EXPECT_EQ(i.featureFlags, 7u);
    EXPECT_EQ(i.numPrograms, 16);
    EXPECT_EQ(i.numParams, 6);
    EXPECT_EQ(i.currentProgram, 0);
    EXPECT_EQ(i.numInputs, 2);
    EXPECT_EQ(i.numOutputs, 2);
    EXPECT_EQ(i.isSynth, 1);
    EXPECT_EQ(i.usesChunks, 1);
    EXPECT_EQ(i.maxSubBlock, 1024);
    EXPECT_EQ(i.editorWidth, 364);
    EXPECT_EQ(i.editorHeight, 104);
    EXPECT_EQ(i.editorScale, 1.0f);
    EXPECT_EQ(i.onControlEvent, &loadDeveloperFile);
    EXPECT_EQ(i.channels[0].bendRatio, 1.09f);
    // Starts at 1 because channel 0 has its own ratio, 1.09, checked just above.
    for (int c = 1; c < kChannelCount; ++c) EXPECT_EQ(i.channels[c].bendRatio, 2.0f);
    EXPECT_EQ(i.channels[5].ccVolume, 1.0f);
    EXPECT_EQ(i.channels[5].panRight, 1.0f);
    ASSERT_NE(i.engine, nullptr);
    // The current program is a pointer into the bank, not a copy, so an edit made through it
    // changes the bank entry itself.
    EXPECT_EQ(i.engine->program, &i.engine->bank[0]);
    EXPECT_EQ(i.engine->volume, 1.0f);
    EXPECT_EQ(i.engine->bend, 1.0f);
    EXPECT_EQ(i.engine->volumeStep, 0.0f);
}

TEST(Instrument, BankEntriesAreStampedFactoryRows) {
    TestInstrument t;
    for (int k = 0; k < kBankSize; ++k) {
        const ProgramRecord& entry = t.engine().bank[k];
        EXPECT_TRUE(isValidRecord(entry)) << k;
        EXPECT_STREQ(entry.productTag, "qel417(Fennomar)");
        // Skips the 44 header bytes, which are zero in the factory row but stamped in the bank.
        // Comparing raw bytes covers the padding too, and would notice even a changed sign of zero
        // in a float.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&entry) + 44,
                              reinterpret_cast<const char*>(&factoryRow(k)) + 44, kRecordSize - 44),
                  0)
            << k;
    }
    EXPECT_STREQ(t.engine().bank[0].name, "A.Guitar 1");
    EXPECT_STREQ(t.engine().bank[15].name, "E.Piano 1");
}

TEST(Instrument, StringTable) {
    EXPECT_STREQ(kStringTable[kNameEntry], "qel417(Fennomar)");
    EXPECT_STREQ(kStringTable[kVendorEntry], "qel");
    EXPECT_STREQ(kStringTable[kProductEntry], "Fennomar");
    // From entry 3 on, names and labels alternate by parameter: the name of parameter i is entry 3
    // + 2 * i and its label entry 4 + 2 * i. Parameter 5's label is therefore entry 14, and
    // parameter 1's name is entry 5.
    EXPECT_STREQ(kStringTable[4 + 2 * 5], "[Hz]");
    EXPECT_STREQ(kStringTable[3 + 2 * 1], "Modulation");
    EXPECT_STREQ(kStringTable[paramNameEntry(2)], "Atack");
    EXPECT_STREQ(kStringTable[paramLabelEntry(3)], "[%]");
}

}  // namespace
