// Job files: their paths, shards and refusals.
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

TEST (RenderJob, ResolvesItsPathsAgainstItsFolderAndLeavesTheWorkingDirectory)
{
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    juce::FileOutputStream out (folder.getChildFile ("m.mid"));
    ASSERT_TRUE (midi.writeTo (out));
    out.flush();

    const auto before = juce::File::getCurrentWorkingDirectory();
    ASSERT_NE (before, folder);
    const auto job = RenderJob::parse ("--midi m.mid -o takes/a.wav\n", folder, "t.job");
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), before) << "a job never moves the process";
    ASSERT_EQ (job.takes().size(), 1u);
    EXPECT_EQ (job.takes()[0].target, folder.getChildFile ("takes/a.wav"));
    EXPECT_EQ (job.takes()[0].options->midiFile, folder.getChildFile ("m.mid"));
}

TEST_F (RenderTool, JobShardsTogetherAreTheWholeJobByteForByte)
{
    const auto jobText = "# three lines, seven takes\n"
                         "--preset heavy-rain --seed 7 --variations 2 --loop 1 --loudness -30 --format wav24 "
                         "-o rain/{preset}-{seed}.wav\n"
                         "\n"
                         "--preset boiling-pot --variations 3 --length 1 --format flac -o pot.flac\n"
                         "--length 1 --velocity 64 --fade-out 0.5 -o \"soft one.wav\"\n"
                         "--seed 3 --length 1 --format wav16 -o last.wav\n";

    for (const auto* folder : { "whole", "shards" })
    {
        const auto d = dir.getFile().getChildFile (folder);
        d.createDirectory();
        d.getChildFile ("j.job").replaceWithText (jobText);
    }

    const auto whole = run ("--job whole/j.job -q --jobs 2");
    ASSERT_EQ (whole.exitCode, 0) << whole.output;

    for (const auto* shard : { "1/3", "2/3", "3/3" })
        ASSERT_EQ (run (juce::String ("--job shards/j.job -q --jobs 1 --shard ") + shard).exitCode, 0)
            << shard;

    const auto audioFiles = [this] (const char* folder)
    {
        juce::StringArray names;
        const auto d = dir.getFile().getChildFile (folder);

        for (const auto& f : d.findChildFiles (juce::File::findFiles, true))
            if (! f.hasFileExtension ("csv;job"))
                names.add (f.getRelativePathFrom (d));

        names.sort (false);
        return names;
    };

    const auto names = audioFiles ("whole");
    EXPECT_EQ (names,
               juce::StringArray ({ "last.wav", "pot-1.flac", "pot-2.flac", "pot-3.flac",
                                    "rain/heavy-rain-7.wav", "rain/heavy-rain-8.wav", "soft one.wav" }));
    EXPECT_EQ (names.size(), 7);
    EXPECT_EQ (audioFiles ("shards"), names);

    for (const auto& name : names)
        EXPECT_EQ (bytes ("whole/" + name), bytes ("shards/" + name)) << name;

    juce::StringArray rows;
    rows.addLines (dir.getFile().getChildFile ("whole/j.manifest.csv").loadFileAsString());
    rows.removeEmptyStrings();
    ASSERT_EQ (rows.size(), 8);
    const auto header = juce::StringArray::fromTokens (rows[0], ",", "");
    EXPECT_EQ (header.joinIntoString (","),
               "file,preset,seed,seconds,loudness_lufs,true_peak_dbtp,centroid_hz,loudness_range_lu,"
               "max_momentary_lufs,max_short_term_lufs,limited_db,catid,fxname,creator,source");
    EXPECT_TRUE (rows[1].startsWith ("rain/heavy-rain-7.wav,Heavy Rain,7,1.000,")) << rows[1];
    EXPECT_TRUE (rows[2].startsWith ("rain/heavy-rain-8.wav,Heavy Rain,8,1.000,")) << rows[2];

    // A one-second take is levelled by its loudest 400 ms; the row says so, and where it files.
    const auto row = juce::StringArray::fromTokens (rows[1], ",", "\"");
    ASSERT_EQ (row.size(), header.size()) << rows[1];
    EXPECT_NEAR (row[header.indexOf ("max_momentary_lufs")].getDoubleValue(), -30.0, 0.1) << rows[1];
    EXPECT_LT (row[header.indexOf ("loudness_lufs")].getDoubleValue(), -30.0) << rows[1];
    EXPECT_EQ (row.joinIntoString (",").fromLastOccurrenceOf ("0.00,", false, false),
               "RAINWatr,Heavy Rain,Blorbs,Blorbs");

    // Each take in exactly one shard.
    auto shardRows = 0;

    for (int k = 1; k <= 3; ++k)
    {
        juce::StringArray lines;
        lines.addLines (dir.getFile()
                            .getChildFile ("shards/j.manifest-" + juce::String (k) + "-of-3.csv")
                            .loadFileAsString());
        lines.removeEmptyStrings();
        shardRows += lines.size() - 1;
    }

    EXPECT_EQ (shardRows, 7);
}

TEST_F (RenderTool, BadJobFilesNameTheirLineAndRenderNothing)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        { "--length 1 -o a.wav\n--frobnicate -o b.wav\n", "j.job:2: unknown option '--frobnicate'" },
        { "-o a.wav --length 1\n\n# again\n-o a.wav --length 2\n", "j.job:4: writes a.wav, as line 1 does" },
        { "--variations 2 -o a.wav\n-o a-2.wav\n", "j.job:2: writes a-2.wav, as line 1 does" },
        { "-o a.wav --job other.job\n", "j.job:1: --job belongs on the command line, not in a job" },
        { "--preset nosuch -o a.wav\n", "j.job:1: --preset: no factory preset 'nosuch'" },
        { "-o a.wav --state missing.state\n", "j.job:1: --state: cannot read" },
        { "-o x.wav --format flac\n", "j.job:1: -o: x.wav does not end in .flac" },
        { "--length 1\n", "j.job:1: missing -o/--output FILE" },
        { "# nothing\n\n", "j.job: no renders in the job" },
        { "--length 1 -o a\xe2\x82(.wav\n", "j.job: not a job file of UTF-8 text" },
        { "--length 1 -o a.wav\n--length 2s -o b.wav\n", "j.job:2: --length: '2s' is not a number" },
        { "--length 1 -o \xed\xa0\x80.wav\n", "j.job: not a job file of UTF-8 text" },
    };

    for (const auto& c : cases)
    {
        dir.getFile().getChildFile ("j.job").replaceWithData (c.text, std::strlen (c.text));
        const auto result = run ("--job j.job -q");
        EXPECT_EQ (result.exitCode, 2) << c.text;
        EXPECT_TRUE (result.output.startsWith (juce::String ("blorbs-render: ") + c.message))
            << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << result.output;
        EXPECT_EQ (files(), juce::StringArray ({ "j.job" })) << c.text;
    }
}
