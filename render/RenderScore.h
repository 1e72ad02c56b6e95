#pragma once

#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The notes to play, in samples at the render's rate, plus the render's total length.
struct RenderScore
{
    juce::MidiMessageSequence events; // time stamps in samples
    juce::int64 totalSamples = 0;

    // The longest take, and the latest MIDI event, the renderer accepts: an hour, the longest bed a
    // library delivers (longer ambiences are loops); at the highest rate, 5.5 GB of float stereo.
    static constexpr double maxSeconds = 3600.0;

    // The longest take made whole in memory: a loop, a loudness-matched or a faded take.
    static constexpr double maxWholeTakeSeconds = 3600.0;

    // Reads the MIDI file or makes the single held note; throws RenderError on an unreadable file.
    static RenderScore fromOptions (const RenderOptions& options);

    // A Standard MIDI File from any stream (name is for messages); throws RenderError on bad data.
    static RenderScore fromMidiFile (juce::InputStream& in, const juce::String& name, double sampleRate,
                                     std::optional<double> lengthSeconds);
};
