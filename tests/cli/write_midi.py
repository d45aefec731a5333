#!/usr/bin/python3
"""Writes the MIDI files of the renderer's tests with mido, an independent writer, into the
folder given as the only argument, together with timing.txt: one line per timing case with
the file name and the time in seconds of its note-on as mido computes it from the tempo map."""
import os
import sys

import mido

PPQ = 480


def note_time(path):
    """Seconds of the first note-on, by mido's own merge of the tracks and tempo map."""
    now = 0.0
    for message in mido.MidiFile(path):
        now += message.time
        if message.type == 'note_on' and message.velocity > 0:
            return now
    raise ValueError(path + ': no note-on')


def track(*events):
    """events: (absolute tick, message); returns a MidiTrack with delta times."""
    result = mido.MidiTrack()
    last = 0
    for tick, message in sorted(events, key=lambda e: e[0]):
        result.append(message.copy(time=tick - last))
        last = tick
    return result


def tempo(bpm):
    return mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(bpm))


def note(key, velocity=100):
    return mido.Message('note_on', note=key, velocity=velocity)


def off(key):
    return mido.Message('note_off', note=key, velocity=64)


def single(path, kind, events_by_track):
    song = mido.MidiFile(type=kind, ticks_per_beat=PPQ)
    for events in events_by_track:
        song.tracks.append(track(*events))
    song.save(path)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    cases = []

    def case(name, kind, tracks):
        path = os.path.join(folder, name)
        single(path, kind, tracks)
        cases.append((name, note_time(path)))

    # The reference: the note at time 0.
    case('reference.mid', 0, [[(0, tempo(120)), (0, note(60)), (PPQ, off(60))]])
    # Format 0: tempo changes before the note, one of them between two other events.
    case('type0_tempo.mid', 0, [[(0, tempo(120)), (700, tempo(93.5)), (1100, mido.Message('control_change', control=64, value=0)),
                                 (1300, tempo(171)), (2000, note(60)), (2480, off(60))]])
    # Format 1: a conductor track with tempo changes, the note in the second track and a tempo
    # change in a third track (tempo events are honoured wherever they are).
    case('type1_tempo.mid', 1, [[(0, tempo(100)), (960, tempo(140))],
                                [(1777, note(60)), (2200, off(60))],
                                [(1200, tempo(72.25))]])
    # Format 1 with the note in the conductor track itself, late in the piece.
    case('type1_late.mid', 1, [[(0, tempo(60)), (4 * PPQ, tempo(133)), (15 * PPQ + 17, note(60)), (16 * PPQ, off(60))],
                               [(PPQ, tempo(88))]])
    with open(os.path.join(folder, 'timing.txt'), 'w') as out:
        for name, seconds in cases:
            out.write('%s %.9f\n' % (name, seconds))

    # A busier piece for the block-size comparison: chords, controllers, pitch bend, tempo changes.
    events = [(0, tempo(110)), (3 * PPQ, tempo(80))]
    for bar in range(4):
        start = bar * 4 * PPQ
        for i, key in enumerate((48, 55, 60, 64)):
            events.append((start + 7 * i, note(key + bar, 90 - 5 * i)))
            events.append((start + 3 * PPQ + 7 * i, off(key + bar)))
        events.append((start + PPQ, mido.Message('pitchwheel', pitch=1500 * (bar - 1))))
        events.append((start + 2 * PPQ, mido.Message('control_change', control=10, value=30 + 20 * bar)))
    melody = [(bar * 4 * PPQ + PPQ // 2 + 120 * i, 72 + (i * 5) % 12) for bar in range(4) for i in range(6)]
    second = [(t, note(k, 80)) for t, k in melody] + [(t + 100, off(k)) for t, k in melody] + [(2 * PPQ, tempo(150))]
    single(os.path.join(folder, 'busy.mid'), 1, [events, second])


if __name__ == '__main__':
    main(sys.argv[1])
