// The score a take plays: MIDI events on their samples.
#include "DeliveryTarget.h"
#include "OfflineRenderer.h"
#include "RenderJob.h"
#include "RenderScore.h"
#include "RenderToolFixture.h"
#include "TakeAnalysis.h"
#include "TakeReaders.h"
#include "TakeShaping.h"
#include "TakeWriter.h"
#include "TruePeakLimiter.h"
#include "UcsCatalogue.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterTable.h"
#include "processor/BlorbsAudioProcessor.h"

TEST (RenderScore, MidiEventsLandOnTheRoundedSampleThroughTheTempoMap)
{
    juce::TemporaryFile midiFile (".mid");
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);   // 120 bpm
        track.addEvent (juce::MidiMessage::tempoMetaEvent (250000), 960); // 240 bpm from beat 2
        track.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 1440);
        track.addEvent (juce::MidiMessage::noteOff (1, 64), 1920);
        juce::MidiMessageSequence second;
        second.addEvent (juce::MidiMessage::noteOn (2, 40, (juce::uint8) 90), 480);

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);
        midi.addTrack (second);
        juce::FileOutputStream out (midiFile.getFile());
        midi.writeTo (out);
    }

    auto options = RenderOptions::parse (split ("-o x.wav --rate 44100"));
    options.midiFile = midiFile.getFile();
    const auto score = RenderScore::fromOptions (options);

    // Beat 0.5 at 120 bpm: 0.25 s; beat 1.5: 0.5 s + 0.125 s; beat 2: 0.5 s + 0.25 s.
    ASSERT_EQ (score.events.getNumEvents(), 3);
    EXPECT_EQ (score.events.getEventTime (0), 11025.0);
    EXPECT_EQ (score.events.getEventTime (1), std::round (0.625 * 44100.0));
    EXPECT_EQ (score.events.getEventTime (2), 33075.0);
    EXPECT_EQ (score.totalSamples, std::llround (3.75 * 44100.0)) << "last event plus 3 s";

    const auto held =
        RenderScore::fromOptions (RenderOptions::parse (split ("-o x.wav --hold 0.51 --rate 8000")));
    EXPECT_EQ (held.events.getEventTime (1), 0.51 * 8000.0);
    EXPECT_EQ (held.totalSamples, 3.51 * 8000.0);
}
