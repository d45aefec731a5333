// The parameters as a CLAP host sees them: descriptions, values, the texts of the VST 2.4
// form at the worked values and back, the "Program" parameter, flush while not processing.
#include <cmath>
#include <string>

#include "clap_fixture.h"

namespace {

using fennomar::host::clapParam;

// In the order of the parameter ids. The test compares whole strings, so the spelling here has to
// match what the plug-in reports, letter for letter.
const char* const kNames[7] = {"Window", "Modulation", "Atack", "Sustain", "HPF", "LPF", "Program"};

TEST(ClapParams, Descriptions) {
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    const auto* params = plugin->params();
    ASSERT_EQ(params->count(plugin->plugin()), 7u);
    auto vst = loadVst();
    ASSERT_NE(vst, nullptr);
    for (uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        clap::clap_param_info info;
        ASSERT_TRUE(params->get_info(plugin->plugin(), i, &info));
        // Index and id coincide. The other tests rely on this when they pass the same number to
        // calls that take an index and to calls that take an id.
        EXPECT_EQ(info.id, i);
        EXPECT_STREQ(info.name, kNames[i]);
        EXPECT_EQ(info.min_value, 0.0);
        if (i < 6) {
            EXPECT_EQ(info.flags, clap::CLAP_PARAM_IS_AUTOMATABLE);
            EXPECT_EQ(info.max_value, 1.0);
            // The default is whatever a newly loaded VST 2.4 form holds. The float is widened to
            // double without loss, so exact equality is the right test.
            EXPECT_EQ(info.default_value, static_cast<double>(vst->getParameter(static_cast<int32_t>(i))));
        } else {
            EXPECT_EQ(info.flags,
                      clap::CLAP_PARAM_IS_STEPPED | clap::CLAP_PARAM_IS_ENUM | clap::CLAP_PARAM_IS_AUTOMATABLE);
            EXPECT_EQ(info.max_value, 15.0);
        }
    }
    clap::clap_param_info info;
    // 7 is one past the last index, and also the first id that no parameter has.
    EXPECT_FALSE(params->get_info(plugin->plugin(), 7, &info));
    double v;
    EXPECT_FALSE(params->get_value(plugin->plugin(), 7, &v));
}

// value_to_text gives the VST 2.4 form's display after setParameter of the same value, at the
// worked values and at every setting of every parameter; text_to_value finds a value with
// that text.
TEST(ClapParams, TextsAtTheWorkedValuesAndBack) {
    auto plugin = loadClap();
    auto vst = loadVst();
    ASSERT_TRUE(plugin && vst);
    ASSERT_TRUE(plugin->activate(44100.0, 1, 512));
    vst->start(44100.0f, 512);
    // One row for each of 0, 0.5 and 1. The displays drop the fraction: Sustain at 0.5 is -99 +
    // 0.5 * 199 = 0.5 and shows "0", while HPF is 10 + 0.5 * 1490 = 755.
    const char* worked[3][6] = {
        {"0", "0", "-80", "-99", "10", "2000"},
        {"50", "50", "10", "0", "755", "11000"},
        {"100", "100", "100", "100", "1500", "20000"},
    };
    const float values[3] = {0.0f, 0.5f, 1.0f};
    for (int v = 0; v < 3; ++v)
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(plugin->valueText(i, values[v]), worked[v][i]) << i << " at " << v;
    struct Range {
        int32_t offset, width;
        float scale;
    };
    // Each scale is the float nearest to 1 / width, so s * scale may land a hair beside setting s.
    // The loop therefore takes the VST 2.4 display as the expected text, not a number worked out
    // here.
    const Range ranges[6] = {{0, 100, 0.01f},
                             {0, 100, 0.01f},
                             {-80, 180, 0.0055555557f},
                             {-99, 199, 0.0050251256f},
                             {10, 1490, 0.00067114097f},
                             {2000, 18000, 0.000055555556f}};
    for (uint32_t i = 0; i < 6; ++i) {
        int failures = 0;
        // Only the two wide ranges are sampled: HPF at 0, 37, up to 1480, which is 41 settings.
        // Their top ends are covered by the worked value 1.0 above.
        const int32_t step = ranges[i].width > 1000 ? 37 : 1;
        for (int32_t s = 0; s <= ranges[i].width && failures < 5; s += step) {
            const float value = static_cast<float>(s) * ranges[i].scale;
            vst->setParameter(static_cast<int32_t>(i), value);
            vst->getParameter(static_cast<int32_t>(i));
            const std::string shown = vst->paramDisplay(static_cast<int32_t>(i));
            const std::string text = plugin->valueText(i, value);
            double back = -1.0;
            const bool found = plugin->textValue(i, text, &back);
            // The way back is judged by its text, not its value: a span of values shares one text,
            // so back may differ from value and still be right.
            if (text != shown || !found || plugin->valueText(i, back) != text) {
                ++failures;
                ADD_FAILURE() << "parameter " << i << " at " << value << ": " << text << " (VST 2.4 form " << shown
                              << "), back " << back;
            }
        }
    }
    // The texts did not change what plays.
    EXPECT_EQ(plugin->valueText(0, plugin->value(0)), "22");
    double v = 0.0;
    // Besides text that is no whole number, this refuses the nearest numbers outside 0 to 100.
    for (const char* text : {"", "abc", "12x", "101", "-1", "99999"})
        EXPECT_FALSE(plugin->textValue(0, text, &v)) << text;
    // HPF starts at 10, so 9 is just below its range.
    EXPECT_FALSE(plugin->textValue(4, "9", &v));
    EXPECT_EQ(plugin->valueText(9, 0.5), "<none>");
}

TEST(ClapParams, ProgramParameterNamesAndSelects) {
    auto plugin = loadClap();
    auto vst = loadVst();
    ASSERT_TRUE(plugin && vst);
    for (int32_t program = 0; program < 16; ++program) {
        // The way back can hold for all programs only if their names differ, since a name has to
        // lead to its own number.
        const std::string name = vst->programNameIndexed(program);
        EXPECT_EQ(plugin->valueText(6, program), name);
        double v = -1.0;
        EXPECT_TRUE(plugin->textValue(6, name, &v));
        EXPECT_EQ(v, program);
    }
    EXPECT_EQ(plugin->valueText(6, 16), "<none>");
    // While inactive, flush applies at once.
    EXPECT_EQ(plugin->value(6), 0.0);
    // The order matters: the program change comes first, so the LPF value lands in program 15. The
    // VST 2.4 calls below follow the same order.
    plugin->flush({clapParam(0, 6, 15), clapParam(0, 5, 0.25)});
    EXPECT_EQ(plugin->value(6), 15.0);
    vst->setProgram(15);
    vst->setParameter(5, 0.25f);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(plugin->value(i), vst->getParameter(static_cast<int32_t>(i))) << i;
}

// flush while active but stopped, and parameter events in process: the values follow.
TEST_F(ClapRunningTest, FlushWhileStoppedAndEventsInProcess) {
    std::vector<float> left(64), right(64);
    plugin->stopProcessing();
    // No parameter has id 42; its event must neither disturb the one before it nor cause output.
    plugin->flush({clapParam(0, 1, 0.75), clapParam(0, 42, 0.5)});
    EXPECT_EQ(plugin->valueText(1, plugin->value(1)), "75");
    EXPECT_TRUE(plugin->outEvents().empty());
    ASSERT_TRUE(plugin->startProcessing());
    // The value at frame 3 goes to the program that is current before frame 40. It says nothing
    // about program 2, so the next block sends it again before the text is checked.
    plugin->process(64, {clapParam(3, 0, 0.4), clapParam(40, 6, 2.0)}, left.data(), right.data());
    EXPECT_EQ(plugin->value(6), 2.0);
    plugin->process(64, {clapParam(5, 0, 0.4)}, left.data(), right.data());
    EXPECT_EQ(plugin->valueText(0, plugin->value(0)), "40");
}

}  // namespace

namespace {

// A block of no frames takes its parameter values at once; its notes sound from the next block.
TEST_F(ClapRunningTest, ABlockWithoutFramesTakesItsEvents) {
    using fennomar::host::clapNote;
    std::vector<float> left(64), right(64);
    EXPECT_EQ(plugin->process(0, {clapNote(0, clap::CLAP_EVENT_NOTE_ON, 0, 60, 0.9), clapParam(0, 1, 0.2)}, left.data(),
                              right.data()),
              clap::CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(plugin->valueText(1, plugin->value(1)), "20");
    // This block brings no events, so any sound in it comes from the note given with the empty
    // block.
    plugin->process(64, {}, left.data(), right.data());
    float peak = 0.0f;
    for (float v : left) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.0f);
}

}  // namespace
