/*
 * Plays a list of steps block by block through either plug-in form and compares the two renderings
 * bit for bit. The VST 2.4 side turns steps into MIDI bytes and cuts a block wherever a parameter
 * or program changes, while the VST 3 side keeps whole blocks and sends each step with its offset.
 * Neither renderer starts or resets the instance, so the caller starts it first, and its state
 * carries over into the next call. A separate helper hands the component a message built on the
 * spot.
 */
#include "vst3_fixture.h"

#include <algorithm>
#include <cstring>

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

namespace vst3test {

using namespace Steinberg;
using fennomar::host::vst3::NoteEvent;
using fennomar::host::vst3::ParamPoint;

namespace {

// Takes a normalized value of program / 15, so programs 0 to 15 span 0 to 1; program 3 is sent as
// 0.2.
constexpr Vst::ParamID kProgramParamId = 100;

// The id the controller's MIDI mapping gives controller on channel.
Vst::ParamID mappedId(Vst3Plugin& plugin, uint8_t channel, Vst::CtrlNumber controller) {
    Vst::IMidiMapping* mapping = plugin.controllerInterface<Vst::IMidiMapping>();
    Vst::ParamID id = 0;
    const bool found =
        mapping != nullptr && mapping->getMidiControllerAssignment(0, channel, controller, id) == kResultTrue;
    if (mapping != nullptr) mapping->release();
    // A missing mapping fails the test without stopping it, since ASSERT cannot be used in a
    // function that returns a value; without the interface the id returned is 0.
    EXPECT_TRUE(found) << "no mapping for controller " << controller << " on channel " << int(channel);
    return id;
}

// The buffers hold a full block but the last one may be shorter: 12000 frames in blocks of 256 end
// with 224, and copying more would append stale samples.
void append(Rendered& out, const std::vector<float>& left, const std::vector<float>& right, int32_t length) {
    out.left.insert(out.left.end(), left.begin(), left.begin() + length);
    out.right.insert(out.right.end(), right.begin(), right.begin() + length);
}

}  // namespace

// Answers kInternalError when the host application makes no message and kNoInterface when the
// component has no connection point; otherwise the result is the component's own.
tresult notifyComponent(Vst3Plugin& plugin, const char* id, const char* attribute, const void* block, uint32 size) {
    TUID cid;
    Vst::IMessage::iid.toTUID(cid);
    void* object = nullptr;
    if (plugin.application().createInstance(cid, cid, &object) != kResultOk) return kInternalError;
    auto* message = static_cast<Vst::IMessage*>(object);
    message->setMessageID(id);
    if (attribute != nullptr) message->getAttributes()->setBinary(attribute, block, size);
    void* point = nullptr;
    tresult result = kNoInterface;
    // A successful query adds a reference, which is released right after the call.
    if (plugin.component()->queryInterface(Vst::IConnectionPoint::iid, &point) == kResultOk) {
        result = static_cast<Vst::IConnectionPoint*>(point)->notify(message);
        static_cast<Vst::IConnectionPoint*>(point)->release();
    }
    message->release();
    return result;
}

// With blocks of 500, a parameter step at frame 1203 cuts the block from 1000 to 1500 into
// 1000..1203 and 1203..1500, and the value is set between the two process calls.
Rendered renderVst2(fennomar::host::Plugin& plugin, const std::vector<Step>& steps, int32_t frames, int32_t blockSize) {
    Rendered out;
    fennomar::host::AudioBuffers buffers(2, blockSize);
    for (int32_t start = 0; start < frames; start += blockSize) {
        const int32_t end = std::min(start + blockSize, frames);
        // Split points: the frames of the changes inside the block.
        std::vector<int32_t> cuts{start};
        // A change on the block's first frame needs no cut of its own, because start is already in
        // the list.
        for (const Step& s : steps)
            if ((s.kind == Step::Parameter || s.kind == Step::Program) && s.frame > start && s.frame < end)
                cuts.push_back(s.frame);
        cuts.push_back(end);
        std::sort(cuts.begin(), cuts.end());
        // Several changes may share a frame; without this, equal neighbours would give a piece of
        // zero frames.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        for (size_t c = 0; c + 1 < cuts.size(); ++c) {
            const int32_t from = cuts[c];
            const int32_t to = cuts[c + 1];
            // Programs go before parameters whatever their order in the list, so that a parameter
            // set at the same frame lands in the newly selected program.
            for (const Step& s : steps)
                if (s.kind == Step::Program && s.frame == from) plugin.setProgram(s.number);
            for (const Step& s : steps)
                if (s.kind == Step::Parameter && s.frame == from) plugin.setParameter(s.number, s.parameterValue);
            std::vector<fennomar::host::MidiMessage> midi;
            for (const Step& s : steps) {
                if (s.frame < from || s.frame >= to) continue;
                // MIDI offsets count from the start of the piece, not of the host block, because
                // each piece is its own process call.
                const int32_t at = s.frame - from;
                // Bend is sent low seven bits first: 12000 becomes 96 and 93, as 93 * 128 + 96 =
                // 12000.
                if (s.kind == Step::Controller)
                    midi.push_back({at, uint8_t(0xB0 | s.channel), s.number, uint8_t(s.value)});
                else if (s.kind == Step::Bend)
                    midi.push_back({at, uint8_t(0xE0 | s.channel), uint8_t(s.value & 0x7F), uint8_t(s.value >> 7)});
            }
            // Notes are collected after the controllers and bends, so a note takes effect with the
            // values set at its own frame.
            for (const Step& s : steps) {
                if (s.kind != Step::Note || s.frame < from || s.frame >= to) continue;
                const uint8_t status = s.value > 0 ? uint8_t(0x90 | s.channel) : uint8_t(0x80 | s.channel);
                midi.push_back({s.frame - from, status, s.number, uint8_t(s.value)});
            }
            // The sort must be stable to keep controllers ahead of notes at equal frames.
            std::stable_sort(midi.begin(), midi.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
            if (!midi.empty()) plugin.sendMidi(midi);
            plugin.process(buffers, to - from);
            append(out, buffers.channel(0), buffers.channel(1), to - from);
        }
    }
    return out;
}

Rendered renderVst3(Vst3Plugin& plugin, const std::vector<Step>& steps, int32_t frames, int32_t blockSize) {
    Rendered out;
    std::vector<float> left(static_cast<size_t>(blockSize)), right(static_cast<size_t>(blockSize));
    for (int32_t start = 0; start < frames; start += blockSize) {
        const int32_t length = std::min(blockSize, frames - start);
        std::vector<NoteEvent> notes;
        std::vector<ParamPoint> changes;
        for (const Step& s : steps) {
            // The range is half open, so a step on a block boundary is played once, in the later
            // block.
            if (s.frame < start || s.frame >= start + length) continue;
            const int32_t at = s.frame - start;
            switch (s.kind) {
            case Step::Note:
                notes.push_back({at, s.value > 0, s.channel, s.number, static_cast<float>(s.value) / 127.0f});
                break;
            case Step::Controller:
                changes.push_back({at, mappedId(plugin, s.channel, s.number), s.value / 127.0});
                break;
            case Step::Bend:
                // The 14-bit bend is scaled by its maximum, so the centre, 8192, becomes slightly
                // more than 0.5.
                changes.push_back({at, mappedId(plugin, s.channel, Vst::kPitchBend), s.value / 16383.0});
                break;
            case Step::Parameter: changes.push_back({at, s.number, static_cast<double>(s.parameterValue)}); break;
            case Step::Program: changes.push_back({at, kProgramParamId, s.number / 15.0}); break;
            }
        }
        EXPECT_EQ(plugin.process(left.data(), right.data(), length, notes, changes), kResultOk);
        append(out, left, right, length);
    }
    return out;
}

std::vector<Step> richPhrase(int32_t frames, int32_t program) {
    // Setting the lowest bit makes each frame odd, so at(0.0) is frame 1; with an even block size
    // no step falls on a block's first frame, and changes have to be handled inside blocks.
    const auto at = [frames](double share) { return static_cast<int32_t>(share * frames) | 1; };
    std::vector<Step> steps{
        {Step::Controller, at(0.0), 0, 101, 0, 0},  // RPN 0, the bend range, to 5 semitones
        {Step::Controller, at(0.0), 0, 100, 0, 0},   {Step::Controller, at(0.0), 0, 6, 5, 0},
        {Step::Note, at(0.01), 0, 60, 100, 0},       {Step::Note, at(0.013), 0, 64, 90, 0},
        {Step::Note, at(0.017), 0, 67, 127, 0},      {Step::Note, at(0.05), 2, 48, 70, 0},
        {Step::Bend, at(0.12), 0, 0, 12000, 0},      {Step::Controller, at(0.15), 0, 7, 90, 0},
        {Step::Controller, at(0.18), 0, 10, 30, 0},  {Step::Parameter, at(0.21), 0, 4, 0, 0.37f},
        {Step::Controller, at(0.24), 0, 11, 100, 0}, {Step::Controller, at(0.27), 0, 20, 77, 0},
        {Step::Controller, at(0.29), 0, 21, 33, 0},  {Step::Parameter, at(0.31), 0, 1, 0, 0.8f},
        {Step::Bend, at(0.33), 0, 0, 8192, 0},       {Step::Note, at(0.36), 0, 60, 0, 0},
        {Step::Note, at(0.36), 0, 72, 64, 0},        {Step::Program, at(0.41), 0, static_cast<uint8_t>(program), 0, 0},
        {Step::Note, at(0.43), 0, 62, 110, 0},  // with a change of its program's values at its frame
        {Step::Parameter, at(0.43), 0, 0, 0, 0.9f},  {Step::Controller, at(0.43), 0, 21, 90, 0},
        {Step::Parameter, at(0.47), 0, 5, 0, 0.55f}, {Step::Controller, at(0.55), 2, 123, 0, 0},
        {Step::Bend, at(0.6), 0, 0, 3000, 0},        {Step::Parameter, at(0.63), 0, 2, 0, 0.2f},
        {Step::Parameter, at(0.63), 0, 3, 0, 0.9f},  {Step::Note, at(0.7), 0, 64, 0, 0},
        {Step::Note, at(0.7), 0, 67, 0, 0},          {Step::Note, at(0.72), 0, 72, 0, 0},
        {Step::Note, at(0.8), 0, 62, 0, 0},
    };
    // Every key is released by 0.8 of the length, which leaves the last fifth to whatever still
    // sounds.
    return steps;
}

// Compares bytes rather than values, so 0.0 and -0.0 differ while identical NaNs match. The right
// channel is taken to be as long as the left, as append leaves it.
int32_t firstDifference(const Rendered& a, const Rendered& b) {
    const size_t n = std::min(a.left.size(), b.left.size());
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(&a.left[i], &b.left[i], 4) != 0 || std::memcmp(&a.right[i], &b.right[i], 4) != 0)
            return static_cast<int32_t>(i);
    // When one rendering is a prefix of the other, the first difference is the shorter length; two
    // empty renderings are equal.
    return a.left.size() == b.left.size() ? -1 : static_cast<int32_t>(n);
}

}  // namespace vst3test
