#include "OfflineRenderer.h"
#include "TakeAnalysis.h"
#include "parameters/ParameterTable.h"
#include "processor/BlorbsAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include "RenderToolFixture.h"

namespace
{
int firstSoundingSample (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) != 0.0f)
            return i;

    return -1;
}
} // namespace

TEST (RenderOptions, ParsesEveryOption)
{
    const auto o = RenderOptions::parse (
        split ("-o out.wav --midi in.mid --velocity 64 --hold 1.5 --length 9 --rate 44100 "
               "--block 64 --channels 1 --seed -3 --variations 4 --state a.state "
               "--set rate=0.5 --set maxBlorbs=100 --save-state b.state --quiet"));
    EXPECT_EQ (o.output.getFileName(), "out.wav");
    EXPECT_EQ (o.midiFile->getFileName(), "in.mid");
    EXPECT_EQ (o.velocity, 64);
    EXPECT_EQ (o.holdSeconds, 1.5);
    EXPECT_EQ (*o.lengthSeconds, 9.0);
    EXPECT_EQ (o.sampleRate, 44100.0);
    EXPECT_EQ (o.blockSize, 64);
    EXPECT_EQ (o.channels, 1);
    EXPECT_EQ (*o.seed, -3);
    EXPECT_EQ (o.variations, 4);
    EXPECT_EQ (o.stateFile->getFileName(), "a.state");
    ASSERT_EQ (o.settings.size(), 2u);
    EXPECT_EQ (o.settings[1], (std::pair<juce::String, float> { "maxBlorbs", 100.0f }));
    EXPECT_EQ (o.saveStateFile->getFileName(), "b.state");
    EXPECT_TRUE (o.quiet);

    const auto defaults = RenderOptions::parse (split ("--output x.wav"));
    EXPECT_EQ (defaults.velocity, 100);
    EXPECT_EQ (defaults.holdSeconds, 2.0);
    EXPECT_FALSE (defaults.lengthSeconds.has_value());
    EXPECT_EQ (defaults.sampleRate, 48000.0);
    EXPECT_EQ (defaults.blockSize, 512);
    EXPECT_EQ (defaults.channels, 2);
    EXPECT_FALSE (defaults.seed.has_value());
    EXPECT_TRUE (RenderOptions::parse (split ("--help")).help);
}

TEST (RenderOptions, TakesEveryOptionAtTheEndsOfItsRange)
{
    // Zero where zero means something (a note released at once, nothing after it), and each top.
    const auto o = [] (const char* args)
    { return RenderOptions::parse (split (juce::String ("-o x.wav ") + args)); };
    EXPECT_EQ (o ("--hold 0").holdSeconds, 0.0);
    EXPECT_EQ (o ("--hold 86400").holdSeconds, 86400.0);
    EXPECT_EQ (*o ("--length 0").lengthSeconds, 0.0);
    EXPECT_EQ (*o ("--length 86400").lengthSeconds, 86400.0);
    EXPECT_EQ (o ("--velocity 1").velocity, 1);
    EXPECT_EQ (o ("--velocity 127").velocity, 127);
    EXPECT_EQ (o ("--variations 1").variations, 1);
    EXPECT_EQ (o ("--variations 10000").variations, 10000);
    EXPECT_EQ (o ("--block 1").blockSize, 1);
    EXPECT_EQ (*o ("--seed 0").seed, 0);
    EXPECT_EQ (o ("--channels 1").channels, 1);
}

TEST (RenderOptions, RejectsBadInputNamingTheProblem)
{
    expectParseRefusals ({
        { "--seed 1", "missing -o/--output" },
        { "-o x.wav --frobnicate", "unknown option '--frobnicate'" },
        { "-o x.wav --set nosuch=1", "unknown parameter 'nosuch' (valid: radius, radiusBW," },
        { "-o x.wav --set rate=3", "--set rate: 3 is outside 0.002 to 2" },
        { "-o x.wav --set rate=fast", "'fast' is not a number" },
        { "-o x.wav --set rate=0.5s", "'0.5s' is not a number" },
        { "-o x.wav --length 2s", "--length: '2s' is not a number" },
        { "-o x.wav --seed 7x", "--seed: '7x' is not a number" },
        { "-o x.wav --set rate", "expected ID=VALUE" },
        { "-o x.wav --rate 0", "--rate: 0 Hz" },
        { "-o x.wav --rate -44100", "--rate" },
        { "-o x.wav --block 0", "--block: 0" },
        { "-o x.wav --block 1.5", "not a whole number" },
        { "-o x.wav --channels 3", "--channels: must be 1 or 2" },
        { "-o x.wav --velocity 0", "--velocity: 0 is outside 1 to 127" },
        { "-o x.wav --velocity 128", "--velocity" },
        { "-o x.wav --length nan", "not a number" },
        { "-o x.wav --variations 0", "--variations" },
        { "-o x.wav --seed", "--seed: missing value" },
        { "-o x.wav --length 86400.5", "--length: 86400.5 seconds is outside 0 to 86400" },
    });
}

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
        RenderScore::fromOptions (RenderOptions::parse (split ("-o x.wav --hold 0.51 --rate 1000")));
    EXPECT_EQ (held.events.getEventTime (1), 510.0);
    EXPECT_EQ (held.totalSamples, 3510);
}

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

TEST (RenderOptions, EveryParameterTakesBothRangeEndsAndItsDefault)
{
    const auto decimal = [] (double v) { return juce::String::formatted ("%.9g", v); };

    for (const auto& entry : parameterTable)
    {
        const auto span = (double) entry.maximum - (double) entry.minimum;

        // As typed: the shortest decimal of each bound, and one a millionth of the range beyond it.
        for (const auto end : { entry.minimum, entry.maximum, entry.defaultValue })
        {
            const auto typed = juce::String::formatted ("%.6g", (double) end);
            const auto o =
                RenderOptions::parse (split ("-o x.wav --set " + juce::String (entry.id) + "=" + typed));
            EXPECT_EQ (o.settings.at (0).second, end) << entry.id << "=" << typed;
        }

        for (const auto outside :
             { (double) entry.minimum - span * 1e-6, (double) entry.maximum + span * 1e-6 })
        {
            try
            {
                RenderOptions::parse (
                    split ("-o x.wav --set " + juce::String (entry.id) + "=" + decimal (outside)));
                ADD_FAILURE() << entry.id << "=" << decimal (outside) << " was accepted";
            }
            catch (const RenderError& e)
            {
                EXPECT_EQ (e.exitCode, RenderError::badInput);
                EXPECT_TRUE (e.message.contains ("is outside")) << e.message;
            }
        }
    }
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
    EXPECT_EQ (row ("rate").joinIntoString (" "), "5 rate Rate 0.002 2 0.1 0.002");
    EXPECT_EQ (row ("radius").joinIntoString (" "), "0 radius Radius 0.00015 0.02 0.005 0.02");
    EXPECT_EQ (row ("maxBlorbs").joinIntoString (" "), "16 maxBlorbs CPU 1 128 32 128");
    EXPECT_EQ (row ("width").joinIntoString (" "), "8 width Width 0 1.5 0.5 0.5");

    const auto version = run ("--version");
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output.trim(), "blorbs-render 1.0.0");
}

TEST (TakeAnalysis, MeasuresASineAndDrawsItWhereItBelongs)
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000;
    TakeAnalysis analysis (rate, length, true);
    juce::AudioBuffer<float> block (2, 480);

    for (int start = 0; start < length; start += block.getNumSamples())
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto x =
                0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (start + i) / rate);
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        analysis.add (block);
    }

    EXPECT_NEAR (analysis.peak(), 0.5, 1e-4);
    EXPECT_NEAR (analysis.rms(), 0.5 / std::sqrt (2.0), 1e-3);
    EXPECT_NEAR (analysis.centroidHz(), 1000.0, 15.0);

    // The printed line: a sine of amplitude 0.5 peaks at 20 log10 0.5 = -6.0 dBFS, its RMS is 3 dB
    // lower, -9.0 dBFS; no bubbles were counted.
    const auto line = analysis.describe();
    EXPECT_TRUE (line.startsWith ("peak -6.0 dBFS, RMS -9.0 dBFS, centroid ")) << line;
    EXPECT_NEAR (line.fromFirstOccurrenceOf ("centroid ", false, false).getIntValue(), 1000, 15) << line;
    EXPECT_TRUE (line.endsWith (" Hz, 0.0 events/s")) << line;

    // The brightest row of the picture's middle column is 1 kHz on its logarithmic axis.
    const auto image = analysis.drawSpectrogram();
    const auto x = image.getWidth() / 2;
    auto brightest = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getBrightness() > image.getPixelAt (x, brightest).getBrightness())
            brightest = y;

    const auto top = 16, rows = 300; // the plot's own area inside the labels
    const auto expectedRow =
        top + rows - (int) std::round (rows * std::log (1000.0 / 50.0) / std::log (24000.0 / 50.0));
    EXPECT_NEAR (brightest, expectedRow, 4) << "a 23 Hz FFT bin either side of 1 kHz spans three rows";
}

TEST (TakeAnalysis, PrintsTheEventRateAndTheRangeOfStartPitches)
{
    // Three bubbles in two seconds of silence, starting at 310, 2400 and 990 Hz.
    TakeAnalysis analysis (48000.0, 96000, false);
    const auto observer = analysis.spawnObserver();

    for (const auto frequency : { 310.0f, 2400.0f, 990.0f })
    {
        BubbleSlot bubble;
        bubble.frequency = frequency;
        observer.callback (observer.context, 0, 0, bubble);
    }

    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();
    analysis.add (silence);

    EXPECT_EQ (analysis.describe(),
               "peak -inf dBFS, RMS -inf dBFS, centroid 0 Hz, 1.5 events/s, start 310-2400 Hz");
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
