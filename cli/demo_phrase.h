// The built-in demo phrases: about 17 seconds of playing that show a program off, so that
// the renderer needs no MIDI file.
#pragma once

#include <string>

#include "cli/midi_file.h"

namespace fennomar::demo {

enum class Style {
    Guitar,  // strummed chords, a picked melody and a slow closing strum
    Muted,   // palm-muted chugs and a muted single-note riff
    Piano,   // a comping pattern: bass notes and rootless chord voicings
};

// The style that suits a program, chosen from its name ("E.Piano 1" plays the piano phrase,
// "Muted 2" the muted one, every other name the guitar phrase).
Style styleFor(const std::string& programName);
const char* styleName(Style style);

// The phrase as a song on MIDI channel 1, at 100 beats per minute.
midi::Song phrase(Style style);

}  // namespace fennomar::demo
