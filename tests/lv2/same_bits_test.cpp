// The LV2 bundle and the VST 2.4 library give the same bits for the same events and changes:
// every factory program, port and Program changes mid-phrase, two rates, odd block lengths and
// blocks of one frame.
#include "lv2_fixture.h"

namespace lv2test {
namespace {

struct Case {
    const char* name;
    float rate;
    std::vector<int32_t> blocks;  // repeated
    int32_t frames;
};

class SameBits : public Lv2Test {
protected:
    void expectSame(const Case& c, const std::vector<Step>& script) {
        auto lv2 = loadLv2(c.rate);
        auto vst = loadVst(c.rate);
        ASSERT_TRUE(lv2 && vst);
        const std::vector<int32_t> blocks = blocksFor(c.frames, c.blocks);
        const Rendered a = playVst(*vst, script, blocks);
        const Rendered b = playLv2(*lv2, script, blocks);
        EXPECT_TRUE(audible(a)) << c.name;
        EXPECT_EQ(firstDifference(a, b), -1) << c.name;
    }
};

TEST_F(SameBits, EveryFactoryProgram) {
    const Case c{"44.1 kHz, blocks of 997 and 61", 44100.0f, {997, 61}, 9600};
    for (int32_t k = 0; k < 16; ++k) {
        std::vector<Step> script = phrase();
        script.insert(script.begin(), program(0, k));
        SCOPED_TRACE(k);
        expectSame(c, script);
    }
}

TEST_F(SameBits, PortAndProgramChangesMidPhrase) {
    std::vector<Step> script = phrase();
    // Each parameter at an end and inside its range, and programs changed while keys sound;
    // a change together with a Program change applies to the new program.
    const std::vector<Step> changes = {
        param(400, 0, 100),   param(900, 1, 0),    param(1300, 2, -80),  param(1800, 3, 100), param(2300, 4, 1500),
        param(2700, 5, 2000), program(3100, 5),    param(3100, 5, 7321), param(3500, 0, 37),  param(4000, 2, 55),
        param(4400, 3, -99),  program(4800, 12),   param(5200, 4, 10),   param(5600, 1, 100), param(6100, 5, 20000),
        program(6600, 2),     param(7100, 4, 733), param(7700, 3, 13),   program(8300, 15),   param(8900, 0, 0),
    };
    script.insert(script.end(), changes.begin(), changes.end());
    for (const Case& c : {Case{"44.1 kHz, odd blocks", 44100.0f, {311, 1, 173, 4096, 29}, 9600},
                          Case{"96 kHz, odd blocks", 96000.0f, {1023, 7, 2048, 555}, 9600},
                          Case{"48 kHz, blocks of one frame", 48000.0f, {1}, 3400}}) {
        SCOPED_TRACE(c.name);
        expectSame(c, script);
    }
}

TEST_F(SameBits, RunOfNoFramesChangesNothing) {
    auto lv2 = loadLv2(44100.0f);
    auto other = loadLv2(44100.0f);
    ASSERT_TRUE(lv2 && other);
    AudioBuffers buffers(2, kMaxBlock);
    lv2->process(buffers, 0);
    const std::vector<int32_t> blocks = blocksFor(4000, {500});
    EXPECT_EQ(firstDifference(playLv2(*lv2, phrase(), blocks), playLv2(*other, phrase(), blocks)), -1);
}

}  // namespace
}  // namespace lv2test
