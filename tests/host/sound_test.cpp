// What a host hears: pitch periods, silence rules, voice limits, pan, volume ramps, block-size
// independence, every factory program, and a golden table shared by the Linux and Windows
// builds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin_fixture.h"

namespace {

// One MIDI event of a phrase. Events that share a frame are sent in list order, so that order
// decides what the plug-in sees first.
struct Note {
    int32_t frame;  // absolute frame of the phrase
    uint8_t status, data1, data2;
};

// One take. Both vectors have the same length, the frame count given to render, or are empty when
// the plug-in could not be loaded.
struct Rendered {
    std::vector<float> left, right;
};

// Plays the events at their absolute frames through host blocks of blockSize frames.
Rendered render(fennomar::host::Plugin& plugin, const std::vector<Note>& notes, int32_t frames, int32_t blockSize) {
    // The plug-in is not reset here. A second render on the same instance carries on from the
    // voices and tails the first one left, while event frames count from 0 again.
    Rendered out;
    out.left.reserve(static_cast<size_t>(frames));
    out.right.reserve(static_cast<size_t>(frames));
    fennomar::host::AudioBuffers buffers(2, blockSize);
    for (int32_t start = 0; start < frames; start += blockSize) {
        // The last block may be short: 22050 frames in blocks of 512 give 43 full blocks (22016
        // frames) and one of 34.
        const int32_t length = std::min(blockSize, frames - start);
        std::vector<fennomar::host::MidiMessage> messages;
        // The whole list is scanned for each block, so it need not be sorted across blocks. The
        // frame becomes an offset into the block: frame 5000 with blocks of 512 falls into the
        // block starting at 4608, at offset 392. An event at or after the end of the take is not
        // sent.
        for (const Note& n : notes)
            if (n.frame >= start && n.frame < start + length)
                messages.push_back({n.frame - start, n.status, n.data1, n.data2});
        if (!messages.empty()) plugin.sendMidi(messages);
        plugin.process(buffers, length);
        // Only length samples are copied. The buffers are reused, so behind a short last block
        // they still hold samples of the block before.
        out.left.insert(out.left.end(), buffers.channel(0).begin(), buffers.channel(0).begin() + length);
        out.right.insert(out.right.end(), buffers.channel(1).begin(), buffers.channel(1).begin() + length);
    }
    return out;
}

// Root mean square of x[from..to). The sum is kept in double so that long windows lose little
// precision, and an empty range gives 0 instead of dividing by zero. The caller keeps to within
// x.size().
double rms(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// An exact test with no tolerance: the smallest residue or a NaN fails it, negative zero passes.
// An empty vector passes too.
bool allZero(const std::vector<float>& x, size_t from = 0) {
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0f) return false;
    return true;
}

// Besides NaN and infinity this rejects subnormals, nonzero values below about 1.2e-38, which many
// processors handle slowly. Plain zero is accepted.
bool cleanNumbers(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL) return false;
    return true;
}

// The lag in lo..hi at which the signal best matches itself (normalised correlation).
int bestLag(const std::vector<float>& x, size_t from, size_t length, int lo, int hi, double* score) {
    int best = lo;
    // Below -1, the lowest possible correlation, so the first lag is taken as a start.
    double bestScore = -2.0;
    for (int lag = lo; lag <= hi; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = from; i < from + length; ++i) {
            // Reads up to x[from + length + hi - 1]; the caller must leave that much signal after
            // the window.
            const double a = x[i], b = x[i + static_cast<size_t>(lag)];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        // The small constant keeps silence from becoming 0/0; its score is then 0.
        const double s = xy / std::sqrt(xx * yy + 1e-30);
        // The strict comparison keeps the shortest lag when two score the same.
        if (s > bestScore) {
            bestScore = s;
            best = lag;
        }
    }
    *score = bestScore;
    return best;
}

// All note-ons at frame on, then all note-offs at frame off. Keys 57, 64, 69 with on 10 and off
// 20000 give six events: three at frame 10, three at 20000.
std::vector<Note> chord(const std::vector<uint8_t>& keys, uint8_t velocity, int32_t on, int32_t off) {
    std::vector<Note> notes;
    for (uint8_t k : keys) notes.push_back({on, 0x90, k, velocity});
    for (uint8_t k : keys) notes.push_back({off, 0x80, k, 0});
    return notes;
}

}  // namespace

// Measures the period of key 69, 440 Hz in standard tuning, by matching the signal with itself.
// 44100 / 440 is 100.23 and 48000 / 440 is 109.09, so the expected periods are below the true
// quotient and the note is slightly sharp at both rates.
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
        // The range of 20 samples either side leaves out twice the period, which would match just
        // as well.
        EXPECT_EQ(bestLag(r.left, from, 2000, period - 20, period + 20, &score), period) << rate;
        // With a whole-sample period, the shifted signal falls onto itself without interpolation,
        // so the score must be almost 1.
        EXPECT_GT(score, 0.999) << rate;
        double half = 0;
        // With lo equal to hi only one lag is scored, 50 or 54 samples. A note sounding an octave
        // too high would also match at the full period, so the search above could not tell; here
        // it would score as high as the full period.
        bestLag(r.left, from, 2000, period / 2, period / 2, &half);
        EXPECT_LT(half, score);
    }
}

// The note-on stands before the note-off in the list and both have offset 100 in the first block,
// so the voice is started and released with no frame between them.
TEST(Sound, NoteOnAndOffAtOneFrameIsSilent) {
    auto plugin = loadFennomar();
    ASSERT_NE(plugin, nullptr);
    plugin->start(44100.0f, 512);
    const Rendered r = render(*plugin, {{100, 0x90, 60, 127}, {100, 0x80, 60, 0}, {700, 0x90, 0, 127}}, 8192, 512);
    EXPECT_TRUE(allZero(r.left));  // key 0 never sounds either
    EXPECT_TRUE(allZero(r.right));
}

// Compares two takes that differ only in a ninth key, pressed at frame 2000 while eight are held
// and released at 20000. Neither its note-on nor its note-off may alter a sample.
TEST(Sound, NinthKeyIsDroppedAndTheEightKeepSounding) {
    const std::vector<uint8_t> eight = {48, 52, 55, 60, 64, 67, 72, 76};
    std::vector<Note> withNinth = chord(eight, 100, 0, 30000);
    withNinth.push_back({2000, 0x90, 79, 100});
    withNinth.push_back({20000, 0x80, 79, 0});
    // Each take gets a fresh instance, so no voice or tail of one can leak into the other.
    auto play = [](const std::vector<Note>& notes) {
        auto plugin = loadFennomar();
        // The fatal assertion macros need a function returning void, so a failed load is reported
        // as an empty take.
        if (plugin == nullptr) return Rendered{};
        plugin->start(44100.0f, 512);
        return render(*plugin, notes, 32768, 512);
    };
    const Rendered a = play(withNinth), b = play(chord(eight, 100, 0, 30000));
    // Without this size check, two failed loads would compare equal as empty vectors.
    ASSERT_EQ(a.left.size(), 32768u);
    EXPECT_EQ(a.left, b.left);  // the ninth note changed nothing
    // The window lies after the ninth key's release and before the eight are released at 30000, so
    // it shows that they were neither stolen nor cut off.
    EXPECT_GT(rms(a.left, 25000, 30000), 1e-3);
}

TEST(Sound, PanHardLeftSilencesTheRight) {
    auto plugin = loadFennomar();
    ASSERT_NE(plugin, nullptr);
    plugin->start(44100.0f, 512);
    std::vector<Note> notes = chord({57, 64, 69}, 110, 10, 20000);
    // Put in front at frame 0, ten frames before the chord, so the pan is set before a voice
    // starts.
    notes.insert(notes.begin(), {0, 0xB0, 10, 0});  // channel 1, controller 10 = 0
    const Rendered r = render(*plugin, notes, 22050, 512);
    // Exactly zero, not merely quiet: the right gain has to be 0 at the end of the pan range.
    EXPECT_TRUE(allZero(r.right));
    EXPECT_GT(rms(r.left, 0, 22050), 1e-3);
}

// The note is never released, so only the volume controller can make the output silent, and the
// second render finds the key still held.
TEST(Sound, VolumeRampReachesItsTargetAndStays) {
    auto plugin = loadFennomar();
    ASSERT_NE(plugin, nullptr);
    plugin->start(44100.0f, 512);
    // Volume 0 from frame 10000: after 44100/20 = 2205 frames nothing enters the chain, so once
    // the tails have rung out the output is exactly 0 and stays there.
    const Rendered r = render(*plugin, {{0, 0x90, 60, 120}, {10000, 0xB0, 7, 0}}, 10000 + 2205 + 88200, 512);
    EXPECT_GT(rms(r.left, 11000, 11300), 1e-4);  // mid-ramp: still sounding
    // Ends as the index of the last nonzero sample, which marks where the tails have died out.
    size_t lastSound = 0;
    for (size_t i = 0; i < r.left.size(); ++i)
        if (r.left[i] != 0.0f) lastSound = i;
    // 12205 is 10000 + 2205, the end of the ramp. Sound after it shows that the chain rings out
    // instead of being cut.
    EXPECT_GT(lastSound, 12205u);
    EXPECT_LT(lastSound, r.left.size() - 22050);  // silent for the last 0.5 s
    // A ramp back up is heard again after it started.
    const Rendered back = render(*plugin, {{0, 0xB0, 7, 127}}, 4410, 512);
    // No new note is sent, so this is the held one. The window starts at 2205, when the ramp back
    // up has had its full length.
    EXPECT_GT(rms(back.left, 2205, 4410), 1e-4);
}

// Plays one phrase with a fresh instance per block size and expects identical samples. Event
// offsets shift with the size: frame 777 is offset 0 in blocks of 1, 9 in blocks of 64, 265 in
// blocks of 512 and 777 in the two larger ones.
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
    // Guards against outputs that agree only because they are all silent.
    EXPECT_GT(rms(outs[0].left, 0, 44100), 1e-3);
    // The take with one-frame blocks is the reference, and equality is exact because rounding
    // differences would already mean that block borders affect the engine.
    for (size_t i = 1; i < outs.size(); ++i) {
        EXPECT_EQ(outs[i].left, outs[0].left) << i;
        EXPECT_EQ(outs[i].right, outs[0].right) << i;
    }
}

// One instance per rate goes through all 16 programs at a soft and a full velocity, 96 takes in
// all.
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
                // Measured only while the keys are held, so a program with a short release is not
                // judged by the silence after it.
                EXPECT_GT(rms(r.left, 0, static_cast<size_t>(frames / 2)), 1e-4);
                // Release the notes fully before the next program.
                render(*plugin, {}, static_cast<int32_t>(rate), 1024);
            }
        }
    }
}

// A fixed phrase on four programs, summarised per 4096-frame window by its RMS and a hash of
// every sample's bits: the Linux and the Windows build compute the same bits (the engine's
// transcendental functions are its own, not the C libraries'), so one table holds for both,
// exactly. Set FENNOMAR_PRINT_GOLDEN=1 to print a fresh table.
namespace {

// One expected window. Rows are ordered by program, then window, and the test reads them strictly
// in that order.
struct GoldenRow {
    int program;
    int window;
    double rmsLeft;
    double rmsRight;
    uint64_t bits;  // FNV-1a over the window's left then right sample bit patterns
};

// Hashes x[from..to) of both channels, left first, so swapped channels give another value. It
// works on bit patterns, so even 0.0 and -0.0 differ.
uint64_t hashBits(const std::vector<float>& left, const std::vector<float>& right, size_t from, size_t to) {
    uint64_t h = 14695981039346656037ull;
    for (const std::vector<float>* channel : {&left, &right})
        for (size_t i = from; i < to; ++i) {
            uint32_t b;
            // Copying the bytes is the defined way to read a float's bits; a pointer cast would
            // break the aliasing rules.
            std::memcpy(&b, &(*channel)[i], sizeof b);
            for (int k = 0; k < 4; ++k) {
                // Shifts take the low byte first whatever the machine's byte order: 1.0f,
                // 0x3F800000, goes in as 00, 00, 80, 3F.
                h ^= (b >> (8 * k)) & 0xFFu;
                // The product wraps modulo 2^64, which is defined for unsigned types and part of
                // the hash.
                h *= 1099511628211ull;
            }
        }
    return h;
}

// Regenerate with FENNOMAR_PRINT_GOLDEN=1 host_tests --gtest_filter=Sound.GoldenPhraseAgreesAcrossBuilds
// clang-format off
const GoldenRow kGolden[] = {
    {0, 0, 0.104642014, 0.104642014, 0x1466c3a8a9c2c08dull},
    {0, 1, 0.121106951, 0.121106951, 0x2fe11ea4da9517d1ull},
    {0, 2, 0.0551471343, 0.0560898864, 0xe6aca61dc3f27abfull},
    {0, 3, 0.0244133987, 0.0422285816, 0xd2623ab5df3820c1ull},
    {0, 4, 0.0172612003, 0.0298572113, 0xebcd4ad26bd2c3cdull},
    {0, 5, 0.0157171309, 0.0271863886, 0x6f2c673b03653dccull},
    {0, 6, 0.0287816765, 0.0497845216, 0x9cbd7cbfb7246514ull},
    {0, 7, 0.012496687, 0.021615891, 0x70ffd59022ba8e21ull},
    {0, 8, 0.00815466029, 0.0141053583, 0x4257d14f814443e7ull},
    {0, 9, 0.00689824119, 0.0119320929, 0xa12446407daa8669ull},
    {0, 10, 1.21907062e-05, 2.10866271e-05, 0x207b8fd43a01b6a1ull},
    {0, 11, 1.73677987e-20, 3.00415977e-20, 0xae6d48db3084004full},
    {5, 0, 0.0935099965, 0.0935099965, 0xe6b06b0047a349c9ull},
    {5, 1, 0.0942712401, 0.0942712401, 0x40f696ae384cffa5ull},
    {5, 2, 0.0907590035, 0.0928465301, 0x6ea7ef3bbbb15bdbull},
    {5, 3, 0.0520140694, 0.0899702822, 0xa8dffaad7443c118ull},
    {5, 4, 0.0410516973, 0.0710083412, 0xeaa402e69faa1bf9ull},
    {5, 5, 0.0276758069, 0.0478716659, 0xd697501e592dd9daull},
    {5, 6, 0.0252826155, 0.0437320917, 0x838836290d631f79ull},
    {5, 7, 0.0227849671, 0.039411835, 0x723e8483d63cd8e8ull},
    {5, 8, 0.0197299454, 0.034127473, 0xe3a264dbc963d86cull},
    {5, 9, 0.0170261163, 0.0294505795, 0xa46d501ff2b518a0ull},
    {5, 10, 1.31103085e-05, 2.267729e-05, 0x647a9923a87a4531ull},
    {5, 11, 6.05079225e-22, 1.04662352e-21, 0x9f00ede9b21ed400ull},
    {13, 0, 0.0770407195, 0.0770407195, 0xfc31b64113e051f9ull},
    {13, 1, 0.0175184304, 0.0175184304, 0xf4afdae0b715f5a5ull},
    {13, 2, 0.0125775525, 0.0125933052, 0xe254f5d07e83f185ull},
    {13, 3, 0.000195634877, 0.000338395464, 0xccce8e929b1d1ca9ull},
    {13, 4, 8.39418769e-15, 1.4519676e-14, 0xa16deace885fa8bcull},
    {13, 5, 0.0147148324, 0.0254526832, 0x8d994ce4e468a0e5ull},
    {13, 6, 0.0135214221, 0.0233884059, 0x5ca6bc079fe9b24aull},
    {13, 7, 3.2467947e-09, 5.61607732e-09, 0xa9463d222b05a64aull},
    {13, 8, 8.47244264e-20, 1.46550359e-19, 0x0e1f84f557b46fe3ull},
    {13, 9, 6.88720623e-25, 1.19130054e-24, 0xcd780887fef14874ull},
    {13, 10, 6.84925278e-25, 1.18473561e-24, 0x915d1ceb7c855428ull},
    {13, 11, 6.9840069e-25, 1.20804444e-24, 0x9faa7dfb357ebcf2ull},
    {15, 0, 0.0968392082, 0.0968392082, 0x0263c78cbe2ece05ull},
    {15, 1, 0.0852247871, 0.0852247871, 0x4213d0ed08ba4475ull},
    {15, 2, 0.085138743, 0.0865355011, 0x14800280fc7d3b46ull},
    {15, 3, 0.0378298638, 0.0654354401, 0xd4087049cebd189bull},
    {15, 4, 0.0228128677, 0.0394600955, 0x813c8ff38f220cadull},
    {15, 5, 0.0185832255, 0.0321439575, 0xd97c5a7359775715ull},
    {15, 6, 0.0232687838, 0.0402487071, 0xcba996bd780119d9ull},
    {15, 7, 0.02040825, 0.0353007568, 0xabc6b037400c618aull},
    {15, 8, 0.011017877, 0.0190579494, 0x1e03af15717f5416ull},
    {15, 9, 0.014711305, 0.0254465816, 0x1d68d3be77906c1bull},
    {15, 10, 1.61108401e-05, 2.78673991e-05, 0xdff66bfbb2123ae2ull},
    {15, 11, 4.08860261e-20, 7.07217751e-20, 0xa6833146037ffc48ull},
};
// clang-format on

}  // namespace

TEST(Sound, GoldenPhraseAgreesAcrossBuilds) {
    // Any value turns printing on, even 0, since only the variable's presence is tested.
    const bool print = std::getenv("FENNOMAR_PRINT_GOLDEN") != nullptr;
    const std::vector<Note> phrase = {{0, 0x90, 40, 100},     {0, 0x90, 52, 70},     {3000, 0x90, 59, 127},
                                      {6000, 0xE0, 0, 72},    {9000, 0x90, 64, 45},  {12000, 0xB0, 10, 90},
                                      {15000, 0x80, 52, 0},   {18000, 0xB0, 11, 80}, {21000, 0x80, 40, 0},
                                      {24000, 0x90, 71, 110}, {30000, 0x80, 59, 0},  {36000, 0x80, 64, 0},
                                      {40000, 0x80, 71, 0}};
    // 49152 frames in all. The last note-off, at 40000, falls in window 9, so windows 10 and 11
    // hold only the decay.
    constexpr int kWindow = 4096, kWindows = 12;
    // Runs on across the programs, 4 times 12 rows, so this program list and the table must keep
    // the same order.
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
            const uint64_t bits = hashBits(r.left, r.right, a, b);
            if (print) {
                std::printf("    {%d, %d, %.9g, %.9g, 0x%016llxull},\n", program, w, left, right,
                            static_cast<unsigned long long>(bits));
                // Printing skips the comparisons, so a stale table cannot stop the run before the
                // new rows are out.
                continue;
            }
            // Checked before the row is read; being fatal, it prevents an access past the table.
            ASSERT_LT(row, sizeof kGolden / sizeof kGolden[0]);
            const GoldenRow& g = kGolden[row++];
            // A table out of step with the loops stops here, instead of failing every later window
            // with misleading numbers.
            ASSERT_EQ(g.program, program);
            ASSERT_EQ(g.window, w);
            // The hash is the exact check; the RMS, to the printed nine digits, tells how far off
            // a failing window is.
            EXPECT_EQ(bits, g.bits) << "program " << program << " window " << w;
            // The tolerance is relative because windows range from 0.1 down to 1e-25, where a
            // fixed one would accept anything. Nine digits can be off by 5e-9 of the value, within
            // the 1e-8 allowed.
            EXPECT_NEAR(left, g.rmsLeft, 1e-8 * g.rmsLeft) << "program " << program << " window " << w;
            EXPECT_NEAR(right, g.rmsRight, 1e-8 * g.rmsRight) << "program " << program << " window " << w;
        }
    }
}
