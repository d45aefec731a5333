// What a host hears: pitch periods, silence rules, voice limits, pan, volume ramps, block-size
// independence, every factory program, and a golden table shared by the Linux and Windows
// builds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plugin_fixture.h"

namespace {

struct Note {
    int32_t frame;  // absolute frame of the phrase
    uint8_t status, data1, data2;
};

struct Rendered {
    std::vector<float> left, right;
};

// Plays the events at their absolute frames through host blocks of blockSize frames.
Rendered render(fennomar::host::Plugin& plugin, const std::vector<Note>& notes, int32_t frames, int32_t blockSize) {
    Rendered out;
    out.left.reserve(static_cast<size_t>(frames));
    out.right.reserve(static_cast<size_t>(frames));
    fennomar::host::AudioBuffers buffers(2, blockSize);
    for (int32_t start = 0; start < frames; start += blockSize) {
        const int32_t length = std::min(blockSize, frames - start);
        std::vector<fennomar::host::MidiMessage> messages;
        for (const Note& n : notes)
            if (n.frame >= start && n.frame < start + length)
                messages.push_back({n.frame - start, n.status, n.data1, n.data2});
        if (!messages.empty()) plugin.sendMidi(messages);
        plugin.process(buffers, length);
        out.left.insert(out.left.end(), buffers.channel(0).begin(), buffers.channel(0).begin() + length);
        out.right.insert(out.right.end(), buffers.channel(1).begin(), buffers.channel(1).begin() + length);
    }
    return out;
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

bool allZero(const std::vector<float>& x, size_t from = 0) {
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0f) return false;
    return true;
}

bool cleanNumbers(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL) return false;
    return true;
}

// The lag in lo..hi at which the signal best matches itself (normalised correlation).
int bestLag(const std::vector<float>& x, size_t from, size_t length, int lo, int hi, double* score) {
    int best = lo;
    double bestScore = -2.0;
    for (int lag = lo; lag <= hi; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = from; i < from + length; ++i) {
            const double a = x[i], b = x[i + static_cast<size_t>(lag)];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        const double s = xy / std::sqrt(xx * yy + 1e-30);
        if (s > bestScore) {
            bestScore = s;
            best = lag;
        }
    }
    *score = bestScore;
    return best;
}

std::vector<Note> chord(const std::vector<uint8_t>& keys, uint8_t velocity, int32_t on, int32_t off) {
    std::vector<Note> notes;
    for (uint8_t k : keys) notes.push_back({on, 0x90, k, velocity});
    for (uint8_t k : keys) notes.push_back({off, 0x80, k, 0});
    return notes;
}

}  // namespace

TEST(Sound, KeyPeriodIsAWholeNumberOfSamples) {
    // Periods: trunc(rate / 440 + 0.5): 100 samples at 44.1 kHz, 109 at 48 kHz.
    for (auto [rate, period] : {std::pair{44100.0f, 100}, std::pair{48000.0f, 109}}) {
        auto plugin = loadFennomar();
        ASSERT_NE(plugin, nullptr);
        plugin->start(rate, 512);
        const int32_t frames = static_cast<int32_t>(rate);
        const Rendered r = render(*plugin, {{0, 0x90, 69, 100}}, frames, 512);
        // After 0.6 s the pitch envelope is sustained at 100 %.
        const size_t from = static_cast<size_t>(rate * 0.6f);
        double score = 0;
        EXPECT_EQ(bestLag(r.left, from, 2000, period - 20, period + 20, &score), period) << rate;
        EXPECT_GT(score, 0.999) << rate;
        double half = 0;
        bestLag(r.left, from, 2000, period / 2, period / 2, &half);
        EXPECT_LT(half, score);
    }
}

TEST(Sound, NoteOnAndOffAtOneFrameIsSilent) {
    auto plugin = loadFennomar();
    ASSERT_NE(plugin, nullptr);
    plugin->start(44100.0f, 512);
    const Rendered r = render(*plugin, {{100, 0x90, 60, 127}, {100, 0x80, 60, 0}, {700, 0x90, 0, 127}}, 8192, 512);
    EXPECT_TRUE(allZero(r.left));  // key 0 never sounds either
    EXPECT_TRUE(allZero(r.right));
}

TEST(Sound, NinthKeyIsDroppedAndTheEightKeepSounding) {
    const std::vector<uint8_t> eight = {48, 52, 55, 60, 64, 67, 72, 76};
    std::vector<Note> withNinth = chord(eight, 100, 0, 30000);
    withNinth.push_back({2000, 0x90, 79, 100});
    withNinth.push_back({20000, 0x80, 79, 0});
    auto play = [](const std::vector<Note>& notes) {
        auto plugin = loadFennomar();
        if (plugin == nullptr) return Rendered{};
        plugin->start(44100.0f, 512);
        return render(*plugin, notes, 32768, 512);
    };
    const Rendered a = play(withNinth), b = play(chord(eight, 100, 0, 30000));
    ASSERT_EQ(a.left.size(), 32768u);
    EXPECT_EQ(a.left, b.left);  // the ninth note changed nothing
    EXPECT_GT(rms(a.left, 25000, 30000), 1e-3);
}

TEST(Sound, PanHardLeftSilencesTheRight) {
    auto plugin = loadFennomar();
    ASSERT_NE(plugin, nullptr);
    plugin->start(44100.0f, 512);
    std::vector<Note> notes = chord({57, 64, 69}, 110, 10, 20000);
    notes.insert(notes.begin(), {0, 0xB0, 10, 0});  // channel 1, controller 10 = 0
    const Rendered r = render(*plugin, notes, 22050, 512);
    EXPECT_TRUE(allZero(r.right));
    EXPECT_GT(rms(r.left, 0, 22050), 1e-3);
}

TEST(Sound, VolumeRampReachesItsTargetAndStays) {
    auto plugin = loadFennomar();
    ASSERT_NE(plugin, nullptr);
    plugin->start(44100.0f, 512);
    // Volume 0 from frame 10000: after 44100/20 = 2205 frames nothing enters the chain, so once
    // the tails have rung out the output is exactly 0 and stays there.
    const Rendered r = render(*plugin, {{0, 0x90, 60, 120}, {10000, 0xB0, 7, 0}}, 10000 + 2205 + 88200, 512);
    EXPECT_GT(rms(r.left, 11000, 11300), 1e-4);  // mid-ramp: still sounding
    size_t lastSound = 0;
    for (size_t i = 0; i < r.left.size(); ++i)
        if (r.left[i] != 0.0f) lastSound = i;
    EXPECT_GT(lastSound, 12205u);
    EXPECT_LT(lastSound, r.left.size() - 22050);  // silent for the last 0.5 s
    // A ramp back up is heard again after it started.
    const Rendered back = render(*plugin, {{0, 0xB0, 7, 127}}, 4410, 512);
    EXPECT_GT(rms(back.left, 2205, 4410), 1e-4);
}

TEST(Sound, OutputDoesNotDependOnTheHostBlockSize) {
    std::vector<Note> notes = chord({45, 57, 64, 69, 72}, 100, 0, 30000);
    notes.push_back({777, 0xE0, 0, 80});   // bend up
    notes.push_back({5000, 0xB0, 7, 90});  // volume ramp
    notes.push_back({12345, 0x90, 81, 60});
    notes.push_back({40000, 0x80, 81, 0});
    std::vector<Rendered> outs;
    for (int32_t block : {1, 64, 512, 1500, 4096}) {
        auto plugin = loadFennomar();
        ASSERT_NE(plugin, nullptr);
        plugin->start(44100.0f, block);
        outs.push_back(render(*plugin, notes, 44100, block));
    }
    EXPECT_GT(rms(outs[0].left, 0, 44100), 1e-3);
    for (size_t i = 1; i < outs.size(); ++i) {
        EXPECT_EQ(outs[i].left, outs[0].left) << i;
        EXPECT_EQ(outs[i].right, outs[0].right) << i;
    }
}

TEST(Sound, EveryFactoryProgramIsFiniteAndAudible) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        auto plugin = loadFennomar();
        ASSERT_NE(plugin, nullptr);
        plugin->start(rate, 1024);
        const int32_t frames = static_cast<int32_t>(rate * 0.4f);
        for (int program = 0; program < 16; ++program) {
            plugin->setProgram(program);
            for (uint8_t velocity : {20, 127}) {
                const Rendered r =
                    render(*plugin, chord({40, 52, 59, 64, 71, 76}, velocity, 0, frames / 2), frames, 1024);
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz, program " << program << ", velocity " << int(velocity));
                EXPECT_TRUE(cleanNumbers(r.left));
                EXPECT_TRUE(cleanNumbers(r.right));
                EXPECT_GT(rms(r.left, 0, static_cast<size_t>(frames / 2)), 1e-4);
                // Release the notes fully before the next program.
                render(*plugin, {}, static_cast<int32_t>(rate), 1024);
            }
        }
    }
}

// A fixed phrase on four programs, summarised per 4096-frame window: the same table holds for
// the Linux and the Windows build, whose C libraries may differ in the last bit of sinf, atanf
// and powf. Set FENNOMAR_PRINT_GOLDEN=1 to print a fresh table.
namespace {

struct GoldenRow {
    int program;
    int window;
    double rmsLeft;
    double rmsRight;
};

// Regenerate with FENNOMAR_PRINT_GOLDEN=1 host_tests --gtest_filter=Sound.GoldenPhraseAgreesAcrossBuilds
// clang-format off
const GoldenRow kGolden[] = {
    {0, 0, 0.104642038, 0.104642038},
    {0, 1, 0.121106899, 0.121106899},
    {0, 2, 0.0551470058, 0.0560897652},
    {0, 3, 0.0244135047, 0.0422287649},
    {0, 4, 0.0172611334, 0.0298570956},
    {0, 5, 0.0157171255, 0.0271863793},
    {0, 6, 0.028781678, 0.0497845242},
    {0, 7, 0.0124966866, 0.0216158903},
    {0, 8, 0.00815466174, 0.0141053608},
    {0, 9, 0.00689824171, 0.0119320938},
    {0, 10, 1.21899559e-05, 2.10853293e-05},
    {0, 11, 1.73852691e-20, 3.00718168e-20},
    {5, 0, 0.0935098893, 0.0935098893},
    {5, 1, 0.0942706545, 0.0942706545},
    {5, 2, 0.0907597687, 0.0928472935},
    {5, 3, 0.0520140981, 0.0899703318},
    {5, 4, 0.0410517785, 0.0710084818},
    {5, 5, 0.0276758164, 0.0478716825},
    {5, 6, 0.0252826499, 0.0437321513},
    {5, 7, 0.0227849984, 0.039411889},
    {5, 8, 0.0197299714, 0.0341275181},
    {5, 9, 0.0170261033, 0.0294505571},
    {5, 10, 1.31092546e-05, 2.26754675e-05},
    {5, 11, 6.06422249e-22, 1.0489466e-21},
    {13, 0, 0.077040202, 0.077040202},
    {13, 1, 0.0175184159, 0.0175184159},
    {13, 2, 0.0125775421, 0.0125932948},
    {13, 3, 0.000195635685, 0.00033839686},
    {13, 4, 8.39434766e-15, 1.45199528e-14},
    {13, 5, 0.0147148285, 0.0254526763},
    {13, 6, 0.013521439, 0.023388435},
    {13, 7, 3.24659484e-09, 5.61573162e-09},
    {13, 8, 8.47170793e-20, 1.46537651e-19},
    {13, 9, 7.90493909e-25, 1.36734082e-24},
    {13, 10, 6.33465719e-25, 1.09572449e-24},
    {13, 11, 7.22046631e-25, 1.24894553e-24},
    {15, 0, 0.0968388815, 0.0968388815},
    {15, 1, 0.0852248434, 0.0852248434},
    {15, 2, 0.0851383545, 0.0865350947},
    {15, 3, 0.0378298393, 0.0654353977},
    {15, 4, 0.0228129077, 0.0394601646},
    {15, 5, 0.0185832044, 0.0321439212},
    {15, 6, 0.0232687546, 0.0402486567},
    {15, 7, 0.0204082536, 0.035300763},
    {15, 8, 0.0110178791, 0.019057953},
    {15, 9, 0.0147112978, 0.0254465691},
    {15, 10, 1.61132853e-05, 2.78716285e-05},
    {15, 11, 4.08958679e-20, 7.07387986e-20},
};
// clang-format on

}  // namespace

TEST(Sound, GoldenPhraseAgreesAcrossBuilds) {
    const bool print = std::getenv("FENNOMAR_PRINT_GOLDEN") != nullptr;
    const std::vector<Note> phrase = {{0, 0x90, 40, 100},     {0, 0x90, 52, 70},     {3000, 0x90, 59, 127},
                                      {6000, 0xE0, 0, 72},    {9000, 0x90, 64, 45},  {12000, 0xB0, 10, 90},
                                      {15000, 0x80, 52, 0},   {18000, 0xB0, 11, 80}, {21000, 0x80, 40, 0},
                                      {24000, 0x90, 71, 110}, {30000, 0x80, 59, 0},  {36000, 0x80, 64, 0},
                                      {40000, 0x80, 71, 0}};
    constexpr int kWindow = 4096, kWindows = 12;
    size_t row = 0;
    for (int program : {0, 5, 13, 15}) {
        auto plugin = loadFennomar();
        ASSERT_NE(plugin, nullptr);
        plugin->start(44100.0f, 512);
        plugin->setProgram(program);
        const Rendered r = render(*plugin, phrase, kWindow * kWindows, 512);
        for (int w = 0; w < kWindows; ++w) {
            const size_t a = static_cast<size_t>(w) * kWindow, b = a + kWindow;
            const double left = rms(r.left, a, b), right = rms(r.right, a, b);
            if (print) {
                std::printf("    {%d, %d, %.9g, %.9g},\n", program, w, left, right);
                continue;
            }
            ASSERT_LT(row, sizeof kGolden / sizeof kGolden[0]);
            const GoldenRow& g = kGolden[row++];
            ASSERT_EQ(g.program, program);
            ASSERT_EQ(g.window, w);
            // 1e-4 relative, 1e-7 absolute: far above last-bit differences of the math
            // functions, far below any change of the arithmetic.
            EXPECT_NEAR(left, g.rmsLeft, 1e-4 * g.rmsLeft + 1e-7) << "program " << program << " window " << w;
            EXPECT_NEAR(right, g.rmsRight, 1e-4 * g.rmsRight + 1e-7) << "program " << program << " window " << w;
        }
    }
}
