// The option parser: every option, its ranges, its refusals, delivery targets.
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

TEST (RenderOptions, TakesTheAssetOptionsAndRefusesWhatCannotGoTogether)
{
    const auto o = [] (const char* args) { return RenderOptions::parse (split (args)); };
    EXPECT_EQ (*o ("-o x.wav --loop=4").loopSeconds, 4.0);
    EXPECT_EQ (*o ("-o x.wav --loop=4").crossfadeSeconds, 1.0) << "the default crossfade";
    EXPECT_EQ (*o ("-o x.wav --loop 2").crossfadeSeconds, 0.5) << "a quarter of a short loop";
    EXPECT_EQ (*o ("-o x.wav --loop 4 --crossfade 2").crossfadeSeconds, 2.0) << "half the loop at most";
    EXPECT_EQ (*o ("-o x.wav --loudness -23").truePeak, -1.0);
    EXPECT_EQ (*o ("-o x.wav --loudness -23 --true-peak -3").truePeak, -3.0);
    EXPECT_EQ (o ("-o x.flac --format flac16").format, TakeFormat::flac16);
    EXPECT_EQ (o ("-o x.flac --format flac").format, TakeFormat::flac24);
    EXPECT_EQ (o ("--job j.job --shard 2/5").shardIndex, 2);
    EXPECT_EQ (o ("--job j.job --shard 2/5").shardCount, 5);
    EXPECT_EQ (o ("--job j.job --jobs 3").workers, 3);

    expectParseRefusals ({
        { "-o x.wav --loop 4 --midi a.mid", "--loop: a loop holds one note for its own length" },
        { "-o x.wav --loop 4 --length 5", "--loop: a loop holds one note" },
        { "-o x.wav --loop 4 --hold 1", "--loop: a loop holds one note" },
        { "-o x.wav --loop 4 --crossfade 2.5", "--crossfade: 2.5 s is longer than half the loop (2 s)" },
        { "-o x.wav --crossfade 1", "--crossfade: only with --loop" },
        { "-o x.wav --loop 4 --fade-in 1", "--loop: a loop has no fade-in or fade-out" },
        { "-o x.wav --loop 0", "--loop: 0 seconds is outside" },
        { "-o x.wav --format mp3", "--format: 'mp3' is not one of wav32f, wav24, wav16, flac, flac16" },
        { "-o x.wav --format flac", "-o: x.wav does not end in .flac" },
        { "-o x.flac", "-o: x.flac does not end in .wav" },
        { "-o x.wav --loudness 3", "--loudness: 3 LUFS is outside -70 to 0" },
        { "-o x.wav --true-peak 1", "--true-peak: 1 dBTP is outside -60 to 0" },
        { "-o x.wav --fade-out -1", "--fade-out: -1 seconds is outside" },
        { "--job j.job --shard 0/3", "--shard: 0/3 is not a part" },
        { "--job j.job --shard 4/3", "--shard: 4/3 is not a part" },
        { "--job j.job --shard 1-3", "--shard: expected K/N, got '1-3'" },
        { "--job j.job --jobs 0", "--jobs: 0 is outside 1 to 256" },
        { "--job j.job -o x.wav", "--job: the job file names every render" },
        { "-o x.wav --loop 4 --crossfade", "--crossfade: missing value" },
        { "-o x.wav --quiet=yes", "unknown option '--quiet=yes'" },
        { "-o x.wav --from-file missing.wav", "--from-file: cannot read" },
    });
}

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
    EXPECT_EQ (o ("--hold 3600").holdSeconds, 3600.0);
    EXPECT_EQ (*o ("--length 0").lengthSeconds, 0.0);
    EXPECT_EQ (*o ("--length 3600").lengthSeconds, 3600.0);
    EXPECT_EQ (o ("--velocity 1").velocity, 1);
    EXPECT_EQ (o ("--velocity 127").velocity, 127);
    EXPECT_EQ (o ("--variations 1").variations, 1);
    EXPECT_EQ (o ("--variations 10000").variations, 10000);
    EXPECT_EQ (o ("--block 1").blockSize, 1);
    EXPECT_EQ (o ("--block 65536").blockSize, 65536);
    EXPECT_EQ (o ("--rate 8000").sampleRate, 8000.0);
    EXPECT_EQ (o ("--rate 192000").sampleRate, 192000.0);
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
        // Digits, one dot and a leading minus, and nothing else: no hex, exponent, plus or space.
        { "-o x.wav --seed 0x10", "--seed: '0x10' is not a number" },
        { "-o x.wav --seed 1e3", "--seed: '1e3' is not a number" },
        { "-o x.wav --seed +5", "--seed: '+5' is not a number" },
        { "-o x.wav --block 0x200", "--block: '0x200' is not a number" },
        { "-o x.wav --length 0x1p-1", "--length: '0x1p-1' is not a number" },
        { "-o x.wav --length 1.5.1", "--length: '1.5.1' is not a number" },
        { "-o x.wav --length 1-2", "--length: '1-2' is not a number" },
        { "-o x.wav --loudness inf", "--loudness: 'inf' is not a number" },
        { "-o x.wav --set \"masterVol= 0.2\"", "--set masterVol: ' 0.2' is not a number" },
        { "-o x.wav --set \"masterVol =0.2\"", "--set: unknown parameter 'masterVol '" },
        { "-o x.wav --seed 5.0", "--seed: '5.0' is not a whole number" },
        { "-o x.wav --set rate", "expected ID=VALUE" },
        { "-o x.wav --rate 0", "--rate: 0 Hz is outside" },
        { "-o x.wav --rate -44100", "--rate" },
        { "-o x.wav --block 0", "--block: 0" },
        { "-o x.wav --block 1.5", "not a whole number" },
        { "-o x.wav --channels 3", "--channels: must be 1 or 2" },
        { "-o x.wav --velocity 0", "--velocity: 0 is outside 1 to 127" },
        { "-o x.wav --velocity 128", "--velocity" },
        { "-o x.wav --length nan", "not a number" },
        { "-o x.wav --variations 0", "--variations" },
        { "-o x.wav --seed", "--seed: missing value" },
        { "-o x.wav --length 3600.5", "--length: 3600.5 seconds is outside 0 to 3600" },
        { "-o x.wav --hold 86400", "--hold: 86400 seconds is outside 0 to 3600" },
        { "-o x.wav --rate 7999", "--rate: 7999 Hz is outside 8000 to 192000" },
        { "-o x.wav --rate 1000000 --block 1 --length 3600", "--rate: 1000000 Hz is outside 8000 to 192000" },
        { "-o x.wav --block 65537", "--block: 65537 is outside 1 to 65536" },
        { "-o x.wav --seed -", "--seed: '-' is not a number" },
        { "-o x.wav --seed \" 7\"", "--seed: ' 7' is not a number" },
    });

    // Digits past a double's range are no number either: neither an endless take nor a silent one.
    static const auto huge = std::string (400, '9');
    static const auto length = "-o x.wav --length " + huge, loudness = "-o x.wav --loudness -" + huge;
    expectParseRefusals ({ { length.c_str(), "is not a number" }, { loudness.c_str(), "is not a number" } });
}

// Words as the shell passed them: an empty one is a value, refused by name; an option is never
// taken as the value before it.
TEST (RenderOptions, TakesEveryWordAsGiven)
{
    expectParseRefusals ({
        { "-o x.wav --fxname \"\"", "--fxname: empty" },
        { "-o x.wav --fxname= --seed 1", "--fxname: empty" },
        { "--fxname \"\" --ucs-name -o lib/", "--fxname: empty" },
        { "-o x.wav --fxname --ucs-name", "--fxname: missing value" },
        { "-o x.wav --seed -q", "--seed: missing value" },
        { "-o x.wav --preset --seed=3", "--preset: missing value" },
        { "-o \"\"", "-o: empty" },
        { "-o x.wav --fxname \"Hot Mud", "a quote is not closed" },
    });

    EXPECT_EQ (RenderOptions::parse (split ("-o x.wav --loudness -23")).loudness, -23.0)
        << "a negative number is a value, not an option";
    EXPECT_EQ (RenderOptions::parse (split ("-o x.wav --fxname \"Hot Mud\"")).fxName, "Hot Mud");
    EXPECT_EQ (RenderOptions::splitWords ("a \"\" \"b c\"d\te"),
               juce::StringArray ({ "a", "", "b cd", "e" }));
    EXPECT_EQ (RenderOptions::splitWords ("  "), juce::StringArray());
}

TEST (RenderOptions, EveryParameterTakesBothRangeEndsAndItsDefault)
{
    // Digits and a dot, as the options take numbers: no exponent.
    const auto decimal = [] (double v)
    {
        const auto shortest = juce::String::formatted ("%.9g", v);
        return shortest.containsChar ('e')
                   ? juce::String::formatted ("%.15f", v).trimCharactersAtEnd ("0").trimCharactersAtEnd (".")
                   : shortest;
    };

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

TEST (DeliveryTarget, NamesTheSpecificationsNumbersAndTheOptionsOverrideThem)
{
    // Each as its standard has it, and as --help and the README's table print it.
    const struct
    {
        const char* name;
        double loudness, truePeak, tolerance;
        const char *help, *readme;
    } targets[] = {
        { "ebu-r128", -23.0, -1.0, 0.5, "ebu-r128      -23 LUFS  -1 dBTP  +-0.5 LU, EBU R 128",
          "| `ebu-r128` | -23 LUFS (\u00b10.5) | -1 dBTP |" },
        { "atsc-a85", -24.0, -2.0, 2.0, "atsc-a85      -24 LUFS  -2 dBTP  +-2.0 LU, ATSC A/85",
          "| `atsc-a85` | -24 LKFS (\u00b12) | -2 dBTP |" },
        { "game-console", -24.0, -1.0, 2.0, "game-console  -24 LUFS  -1 dBTP  +-2.0 LU, Sony's ASWG-R001",
          "| `game-console` | -24 LUFS (\u00b12) | -1 dBTP |" },
        { "game-mobile", -18.0, -1.0, 2.0, "game-mobile   -18 LUFS  -1 dBTP  +-2.0 LU, ASWG-R001",
          "| `game-mobile` | -18 LUFS (\u00b12) | -1 dBTP |" },
        { "streaming", -14.0, -1.0, 0.0, "streaming     -14 LUFS  -1 dBTP  music streaming",
          "| `streaming` | -14 LUFS | -1 dBTP |" },
    };

    ASSERT_EQ (DeliveryTarget::all().size(), std::size (targets));
    const auto readme = juce::File (BLORBS_README_PATH).loadFileAsString();
    ASSERT_TRUE (readme.isNotEmpty());

    for (const auto& t : targets)
    {
        const auto options = RenderOptions::parse (split (juce::String ("-o a.wav --target ") + t.name));
        EXPECT_EQ (options.loudness, t.loudness) << t.name;
        EXPECT_EQ (options.truePeak, t.truePeak) << t.name;
        EXPECT_EQ (DeliveryTarget::find (t.name)->tolerance, t.tolerance) << t.name;
        EXPECT_TRUE (RenderOptions::helpText().contains (t.help)) << t.help;
        EXPECT_TRUE (readme.contains (juce::CharPointer_UTF8 (t.readme))) << t.readme;
    }

    // Given before or after the target, --loudness and --true-peak win.
    for (const auto* args : { "-o a.wav --loudness -20 --target atsc-a85 --true-peak -3",
                              "-o a.wav --true-peak -3 --target atsc-a85 --loudness -20" })
    {
        const auto options = RenderOptions::parse (split (args));
        EXPECT_EQ (options.loudness, -20.0) << args;
        EXPECT_EQ (options.truePeak, -3.0) << args;
    }

    // A job line takes it as well.
    const auto job = RenderJob::parse ("--target game-mobile --limit --length 4 -o a.wav\n",
                                       juce::File::getSpecialLocation (juce::File::tempDirectory), "t.job");
    ASSERT_EQ (job.takes().size(), 1u);
    EXPECT_EQ (job.takes()[0].options->loudness, -18.0);
    EXPECT_TRUE (job.takes()[0].options->limit);
}
