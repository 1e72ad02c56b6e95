#include "RenderScore.h"

#include "InputFile.h"

#include <cmath>

namespace
{
[[noreturn]] void fail (const juce::String& message) { throw RenderError { message, RenderError::badInput }; }
} // namespace

RenderScore RenderScore::fromMidiFile (juce::InputStream& in, const juce::String& name, double sampleRate,
                                       std::optional<double> lengthSeconds)
{
    juce::MidiFile midi;

    if (! midi.readFrom (in, true))
        fail ("--midi: " + name + " is not a Standard MIDI File");

    midi.convertTimestampTicksToSeconds();
    RenderScore score;
    auto lastEventSeconds = 0.0;

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& message = holder->message;

            if (message.isMetaEvent() || message.isSysEx())
                continue;

            // A corrupt tempo map or tick count can put an event beyond any render.
            if (! (message.getTimeStamp() >= 0.0 && message.getTimeStamp() <= maxSeconds))
                fail ("--midi: " + name + " has an event beyond " + juce::String (maxSeconds) + " seconds");

            lastEventSeconds = std::max (lastEventSeconds, message.getTimeStamp());
            auto copy = message;
            copy.setTimeStamp ((double) std::llround (message.getTimeStamp() * sampleRate));
            score.events.addEvent (copy);
        }
    }

    score.events.sort();
    score.totalSamples = std::llround (lengthSeconds.value_or (lastEventSeconds + 3.0) * sampleRate);
    return score;
}

RenderScore RenderScore::fromOptions (const RenderOptions& options)
{
    if (options.midiFile)
    {
        const auto bytes =
            InputFile::read (*options.midiFile, "--midi", 16 * 1024 * 1024, "16 MiB, not a score");
        juce::MemoryInputStream in (bytes, false);
        return fromMidiFile (in, options.midiFile->getFullPathName(), options.sampleRate,
                             options.lengthSeconds);
    }

    RenderScore score;
    const auto velocity = (juce::uint8) options.velocity;
    const auto release = (double) std::llround (options.holdSeconds * options.sampleRate);
    score.events.addEvent (juce::MidiMessage::noteOn (1, 60, velocity), 0.0);
    score.events.addEvent (juce::MidiMessage::noteOff (1, 60), release);
    score.totalSamples =
        std::llround (options.lengthSeconds.value_or (options.holdSeconds + 3.0) * options.sampleRate);
    return score;
}
