// blorbs-render as a user runs it: errors, seeds, velocity, mono, states, lists, presets.
#include "DeliveryTarget.h"
#include "EveryInstructionSet.h"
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

TEST_F (RenderTool, ErrorsExitWithStatusAndLeaveNothingBehind)
{
    dir.getFile().getChildFile ("bad.mid").replaceWithText ("not midi");
    dir.getFile().getChildFile ("bad.state").replaceWithText ("VC2! nope");

    expectRefused (
        { { "-o a.wav --bogus", "unknown option" },
          { "-o a.wav --set radius=1", "outside" },
          { "-o a.wav --midi missing.mid", "cannot read" },
          { "-o a.wav --midi bad.mid", "not a Standard MIDI File" },
          { "-o a.wav --state missing.state", "cannot read" },
          { "-o a.wav --state bad.state", "not a Blorbs state file" },
          { "-o nodir/a.wav --length 0.1 --save-state p.state", "cannot write", RenderError::cannotWrite },
          { "-o a.wav --length 0.1 --save-state nodir/p.state", "cannot write", RenderError::cannotWrite } },
        { "bad.mid", "bad.state" });
}

TEST_F (RenderTool, SeededTakesRepeatBitForBitAndVariationsFollowTheSeed)
{
    ASSERT_EQ (run ("-o a.wav --seed 11 --hold 0.5 --length 1 -q").exitCode, 0);
    ASSERT_EQ (run ("-o b.wav --seed 11 --hold 0.5 --length 1 -q").exitCode, 0);
    const auto varied = run ("-o v.wav --seed 10 --variations 2 --hold 0.5 --length 1 -q");
    ASSERT_EQ (varied.exitCode, 0);
    EXPECT_TRUE (varied.output.contains ("v-1.wav: peak ")) << varied.output;
    EXPECT_TRUE (varied.output.contains ("dBFS, RMS ")) << varied.output;

    EXPECT_EQ (files(), juce::StringArray ({ "a.wav", "b.wav", "v-1.wav", "v-2.wav" }));
    EXPECT_EQ (bytes ("a.wav"), bytes ("b.wav"));
    EXPECT_EQ (bytes ("a.wav"), bytes ("v-2.wav")) << "take 2 uses seed 10 + 1";
    EXPECT_NE (bytes ("a.wav"), bytes ("v-1.wav"));

    auto reader = read ("a.wav");
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, 48000);
}

TEST_F (RenderTool, VelocityScalesTheTakeAndThePrintedLevelsAreTheFilesOwn)
{
    // Velocity scales the voice linearly and draws nothing: the same seed at 64 is 64/127 of 127.
    const auto loud = run ("-o loud.wav --seed 5 --velocity 127 --hold 0.5 --length 1");
    const auto soft = run ("-o soft.wav --seed 5 --velocity 64 --hold 0.5 --length 1");
    ASSERT_EQ (loud.exitCode, 0) << loud.output;
    ASSERT_EQ (soft.exitCode, 0) << soft.output;

    const auto audioOf = [this] (const char* name)
    {
        auto reader = read (name);
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    };
    const auto a = audioOf ("loud.wav"), b = audioOf ("soft.wav");
    const auto peak = a.getMagnitude (0, a.getNumSamples());
    ASSERT_GT (peak, 0.0f);
    auto worst = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (b.getSample (ch, i) - a.getSample (ch, i) * 64.0f / 127.0f));

    EXPECT_LE (worst, 1.0e-5f * peak);

    // The report's peak and RMS, both channels together, in dBFS: 20 log10 of the file's own.
    for (const auto& [take, audio] : { std::pair { loud, a }, std::pair { soft, b } })
    {
        auto squares = 0.0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                squares += (double) audio.getSample (ch, i) * audio.getSample (ch, i);

        const auto rms = std::sqrt (squares / (2.0 * audio.getNumSamples()));
        const auto printed = [&take = take] (const char* what)
        { return take.output.fromFirstOccurrenceOf (what, false, false).getDoubleValue(); };
        EXPECT_NEAR (printed ("peak "), 20.0 * std::log10 (audio.getMagnitude (0, audio.getNumSamples())),
                     0.051)
            << take.output;
        EXPECT_NEAR (printed ("RMS "), 20.0 * std::log10 (rms), 0.051) << take.output;
    }
}

TEST_F (RenderTool, MonoTakeIsTheLeftMixAndTimingFollowsTheMidi)
{
    ASSERT_EQ (run ("-o s.wav --seed 3 --length 1 --block 512 -q").exitCode, 0);
    ASSERT_EQ (run ("-o m.wav --seed 3 --length 1 --channels 1 --block 100 -q").exitCode, 0);
    const auto stereo = samples ("s.wav");
    const auto mono = samples ("m.wav");
    ASSERT_EQ (mono.getNumChannels(), 1);
    EXPECT_EQ (std::memcmp (mono.getReadPointer (0), stereo.getReadPointer (0), sizeof (float) * 48000), 0);

    // The same note 0.3 s later starts its stream exactly 14400 samples later, whatever the block size.
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 288); // 0.3 s at 120 bpm
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 3000);
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (track);
        juce::FileOutputStream out (dir.getFile().getChildFile ("late.mid"));
        midi.writeTo (out);
    }

    const auto onset = firstSoundingSample (stereo);
    ASSERT_GT (onset, 0);

    // Inside a block, on a block's first sample, and on a block's last.
    for (const auto block : { 333, 480, 14401 })
    {
        ASSERT_EQ (
            run ("-o late.wav --seed 3 --midi late.mid --length 1.3 -q --block " + juce::String (block))
                .exitCode,
            0);
        EXPECT_EQ (firstSoundingSample (samples ("late.wav")), onset + 14400) << "blocks of " << block;
    }
}

TEST_F (RenderTool, SaveStateThenStateRoundTrip)
{
    ASSERT_EQ (run ("-o a.wav --length 0.1 --set rate=0.25 --set maxBlorbs=7 --set secondaryEvent=0 "
                    "--save-state boil.state -q")
                   .exitCode,
               0);

    const auto saved = bytes ("boil.state");
    BlorbsAudioProcessor p;
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("rate")->load(), 0.25f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("maxBlorbs")->load(), 7.0f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("secondaryEvent")->load(), 0.0f);

    // Loading it back and saving again, with one more change on top.
    ASSERT_EQ (run ("-o b.wav --length 0.1 --state boil.state --set radius=0.01 --save-state again.state -q")
                   .exitCode,
               0);
    const auto again = bytes ("again.state");
    BlorbsAudioProcessor q;
    q.setStateInformation (again.getData(), (int) again.getSize());
    EXPECT_FLOAT_EQ (q.parameters.getRawParameterValue ("rate")->load(), 0.25f);
    EXPECT_EQ (q.parameters.getRawParameterValue ("maxBlorbs")->load(), 7.0f);
    EXPECT_FLOAT_EQ (q.parameters.getRawParameterValue ("radius")->load(), 0.01f);
}

TEST_F (RenderTool, ListsParametersAfterStateAndSettingsAndPrintsItsVersion)
{
    const auto listed = run ("--list --set rate=0.002 --set radius=0.02 --set maxBlorbs=128");
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    EXPECT_TRUE (files().isEmpty()) << "--list renders nothing";

    auto lines = juce::StringArray::fromLines (listed.output.trim());
    ASSERT_EQ (lines.size(), 27) << listed.output;

    const auto row = [&lines] (const char* id)
    {
        for (const auto& line : lines)
        {
            auto words = juce::StringArray::fromTokens (line, " ", "");
            words.removeEmptyStrings();

            if (words[1] == id)
                return words;
        }

        return juce::StringArray();
    };
    EXPECT_EQ (row ("rate").joinIntoString (" "), "5 rate Rate 0.002 2 0.1 0.002 s");
    EXPECT_EQ (row ("radius").joinIntoString (" "), "0 radius Radius 0.00015 0.02 0.005 0.02 m");
    EXPECT_EQ (row ("maxBlorbs").joinIntoString (" "), "16 maxBlorbs CPU 1 128 32 128 bubbles");
    EXPECT_EQ (row ("width").joinIntoString (" "), "8 width Width 0 1.5 0.5 0.5") << "no unit";

    const auto version = run ("--version");
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output.trim(), "blorbs-render 1.0.0");
}

TEST_F (RenderTool, PresetsFromTheBankAndASpectrogram)
{
    const auto listed = run ("--list-presets");
    ASSERT_EQ (listed.exitCode, 0);
    EXPECT_EQ (juce::StringArray::fromLines (listed.output.trim()).size(), 12);
    EXPECT_TRUE (listed.output.contains ("Bottle Emptying (bottle-emptying): ")) << listed.output;

    const auto take = run ("-o glug.wav --preset bottle-emptying --set masterVol=0.25 --length 1 --seed 2 "
                           "--spectrogram glug.png --save-state glug.state -q");
    ASSERT_EQ (take.exitCode, 0) << take.output;
    EXPECT_TRUE (take.output.contains ("events/s, start ")) << take.output;

    const auto state = bytes ("glug.state");
    BlorbsAudioProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("radius")->load(), 0.015f)
        << "the preset, then --set";
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("masterVol")->load(), 0.25f);

    const auto picture = juce::ImageFileFormat::loadFrom (dir.getFile().getChildFile ("glug.png"));
    EXPECT_EQ (picture.getWidth(), 880);
    EXPECT_EQ (picture.getHeight(), 360);

    const auto unknown = run ("-o x.wav --preset puddle");
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.output.contains ("no factory preset 'puddle'")) << unknown.output;
    EXPECT_EQ (run ("-o x.wav --spectrogram x.jpg").exitCode, 2);
}

// In one process, each instruction set the lanes are compiled for, forced in turn, writes the same
// take files byte for byte: a dithered 24-bit loop levelled through the limiter, a FLAC with fades,
// and a dithered mono 16-bit take at 44.1 kHz levelled by its loudest window.
TEST_F (RenderTool, EveryInstructionSetWritesTheSameTakes)
{
    const std::vector<const char*> commands {
        "--preset heavy-rain --seed 11 --loop 3 --format wav24 --loudness -12 --limit -o loop.wav",
        "--preset brook-over-stones --seed 5 --length 3 --format flac --fade-in 0.2 --fade-out 0.5 "
        "-o take.flac",
        "--preset dripping-in-a-cave --seed 3 --length 2 --channels 1 --rate 44100 --format wav16 "
        "--loudness -20 -o mono.wav",
    };

    expectEveryInstructionSetWritesTheSameTakes (commands, dir.getFile());
}
