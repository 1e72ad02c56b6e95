// Job files: their paths, shards and refusals.
#include "DeliveryTarget.h"
#include "OfflineRenderer.h"
#include "OutputFile.h"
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
    using namespace std::string_view_literals;
    const struct
    {
        std::string_view text;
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
        { "--length 1 -o a\xe2\x82(.wav\n", "j.job:1: not UTF-8 text" },
        { "--length 1 -o a.wav\n--length 2s -o b.wav\n", "j.job:2: --length: '2s' is not a number" },
        { "# one\n# two\n--length 1 -o \xed\xa0\x80.wav\n", "j.job:3: not UTF-8 text" },
        { "--length 1 -o a.wav\n--length 1 -o b\0.wav\n--length 1 -o c.wav\n"sv, "j.job:2: a NUL byte" },
        { "# a \0 in a comment\n--length 1 -o a.wav\n"sv, "j.job:1: a NUL byte" },
        { "--length 1 -o a.wav\0"sv, "j.job:1: a NUL byte" },
        { "\xef\xbb\xbf--length 1 -o a.wav\n\xef\xbb\xbf--length 1 -o b.wav\n",
          "j.job:2: unknown option '\xef\xbb\xbf--length'" },
        { "--length 1 --fxname \"\" -o a.wav\n", "j.job:1: --fxname: empty" },
        { "--length 1 --fxname --ucs-name\n", "j.job:1: --fxname: missing value" },
        { "--length 1 -o a.wav --seed -\n", "j.job:1: --seed: '-' is not a number" },
        { "--length 1 -o \"a.wav\n", "j.job:1: a quote is not closed" },
        { "--rate 1000000 --length 0.01 -o a.wav\n",
          "j.job:1: --rate: 1000000 Hz is outside 8000 to 192000" },
        { "--length 1 -o j.job\n", "j.job:1: -o: writes the job file itself" },
    };

    for (const auto& c : cases)
    {
        dir.getFile().getChildFile ("j.job").replaceWithData (c.text.data(), c.text.size());
        const auto result = run ("--job j.job -q");
        EXPECT_EQ (result.exitCode, 2) << c.text;
        EXPECT_TRUE (result.output.startsWith (juce::String ("blorbs-render: ") + c.message))
            << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << result.output;
        EXPECT_EQ (files(), juce::StringArray ({ "j.job" })) << c.text;
    }
}

TEST_F (RenderTool, AJobThatBeginsWithAByteOrderMarkRenders)
{
    const auto job = juce::String::fromUTF8 ("\xef\xbb\xbf--length 0.5 --seed 1 -o a.wav\n");
    dir.getFile().getChildFile ("j.job").replaceWithText (job, false, false, "\n");
    ASSERT_EQ (run ("--job j.job -q").exitCode, 0);
    ASSERT_EQ (run ("--length 0.5 --seed 1 -q -o b.wav").exitCode, 0);
    EXPECT_EQ (samples ("a.wav").getNumSamples(), 24000);
    EXPECT_EQ (files(), juce::StringArray ({ "a.wav", "b.wav", "j.job", "j.manifest.csv" }));
}

// A job's lines as people write them: indented by spaces or tabs, spaces or a tab alone on a line,
// comments indented, Windows line ends, spaces after the last word; and a job reached through a link
// to its folder. Each renders the one take the plain line renders, and nothing else.
TEST_F (RenderTool, AJobReadsItsLinesAsWrittenAndThroughALinkToItsFolder)
{
    ASSERT_EQ (run ("--length 0.5 --seed 1 -q -o plain.wav").exitCode, 0);
    const auto plain = dir.getFile().getChildFile ("plain.wav");
    const auto line = juce::String ("--length 0.5 --seed 1 -o a.wav");
    const juce::String jobs[] = {
        "    " + line + "\n",
        "\t" + line + "\n",
        "   \n\t\n \t \n" + line + "\n",
        "  # an indented comment\n\t# and one after a tab\n" + line + "\n",
        "# a comment\r\n\r\n" + line + "\r\n",
        line + "   \t\n",
    };
    const auto folder = dir.getFile().getChildFile ("jobs");

    for (const auto& job : jobs)
    {
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        folder.getChildFile ("j.job").replaceWithText (job, false, false, nullptr);
        const auto result = run ("--job jobs/j.job -q");
        EXPECT_EQ (result.exitCode, 0) << job.quoted() << ": " << result.output;
        EXPECT_TRUE (folder.getChildFile ("a.wav").hasIdenticalContentTo (plain)) << job.quoted();
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 3)
            << job.quoted() << ": the job, its take and its manifest";
    }

    // Through a link to the job's folder, and in it, from a folder of links too.
    ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
    folder.getChildFile ("j.job").replaceWithText (line + "\n", false, false, "\n");
    ASSERT_TRUE (folder.createSymbolicLink (dir.getFile().getChildFile ("via"), false));
    ASSERT_TRUE (dir.getFile().getChildFile ("links").createDirectory());
    ASSERT_TRUE (folder.createSymbolicLink (dir.getFile().getChildFile ("links/jobs"), false));

    for (const auto* job : { "via/j.job", "links/jobs/j.job" })
    {
        folder.getChildFile ("a.wav").deleteFile();
        const auto result = run (juce::String ("--job ") + job + " -q");
        EXPECT_EQ (result.exitCode, 0) << job << ": " << result.output;
        EXPECT_TRUE (folder.getChildFile ("a.wav").hasIdenticalContentTo (plain)) << job;
    }
}

// A job from elsewhere writes inside the folder its takes go to, or nothing at all: a file and a
// folder beside that folder, and the file a link in it points to, are the same afterwards.
TEST_F (RenderTool, AJobWritesOnlyInsideItsFolder)
{
    const auto root = dir.getFile();
    const auto lib = root.getChildFile ("lib"), mine = root.getChildFile ("mine");
    const auto outsideFile = root.getChildFile ("outside.txt"), outsideFolder = root.getChildFile ("outside");
    ASSERT_TRUE (lib.createDirectory() && mine.createDirectory() && outsideFolder.createDirectory());
    ASSERT_TRUE (outsideFile.replaceWithText ("keep me"));
    ASSERT_TRUE (outsideFolder.getChildFile ("x.wav").replaceWithText ("keep me too"));
    ASSERT_TRUE (outsideFolder.createSymbolicLink (lib.getChildFile ("escape"), true));
    ASSERT_TRUE (
        outsideFolder.getChildFile ("x.wav").createSymbolicLink (lib.getChildFile ("link.wav"), true));
    ASSERT_TRUE (lib.getChildFile ("empty").createDirectory());

    const auto untouched = [&]
    {
        EXPECT_EQ (outsideFile.loadFileAsString(), "keep me");
        EXPECT_EQ (outsideFolder.getChildFile ("x.wav").loadFileAsString(), "keep me too");
        EXPECT_EQ (outsideFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_TRUE (lib.getChildFile ("empty").isDirectory());
        EXPECT_EQ (lib.getNumberOfChildFiles (juce::File::findFiles), 2) << "the job and the link alone";
    };

    const struct
    {
        juce::String line, message;
    } cases[] = {
        { "-o ../outside.txt", "j.job:2: -o: ../outside.txt is outside " + lib.getFullPathName() },
        { "-o " + outsideFile.getFullPathName(), "j.job:2: -o: ../outside.txt is outside" },
        { "-o sub/../../outside/x.wav", "j.job:2: -o: ../outside/x.wav is outside" },
        { "-o escape/x.wav", "j.job:2: -o: escape/x.wav is outside" },
        { "-o escape/new.wav", "j.job:2: -o: escape/new.wav is outside" },
        { "-o link.wav", "j.job:2: -o: link.wav is outside" },
        { "-o ../outside", "j.job:2: -o: " + outsideFolder.getFullPathName() + " is a folder" },
        { "-o empty", "j.job:2: -o: " + lib.getFullPathName() + "/empty is a folder" },
        { "-o empty/", "j.job:2: -o: " + lib.getFullPathName() + "/empty is a folder" },
        { "-o {preset}/../../outside.txt", "j.job:2: -o: ../outside.txt is outside" },
        { "--ucs-name -o ..", "j.job:2: -o: ../WATRBubl_Bubbles_Blorbs_Blorbs.wav is outside" },
    };

    for (const auto& c : cases)
    {
        lib.getChildFile ("j.job").replaceWithText ("--length 0.2 -o fine.wav\n--length 0.2 --seed 1 "
                                                    + c.line + "\n");
        const auto result = run ("--job lib/j.job -q");
        EXPECT_EQ (result.exitCode, 2) << c.line;
        EXPECT_TRUE (result.output.startsWith ("blorbs-render: " + c.message))
            << c.line << " -> " << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << result.output;
        untouched();
    }

    // Into a folder of the user's own: its -o paths are that folder's, and stay in it.
    lib.getChildFile ("j.job").replaceWithText ("--length 0.2 --seed 1 -o takes/a.wav\n");
    ASSERT_EQ (run ("--job lib/j.job -q --output-folder mine").exitCode, 0);
    EXPECT_TRUE (mine.getChildFile ("takes/a.wav").existsAsFile());
    EXPECT_TRUE (mine.getChildFile ("j.manifest.csv").existsAsFile());
    EXPECT_FALSE (lib.getChildFile ("takes").exists());
    lib.getChildFile ("j.job").replaceWithText ("--length 0.2 --seed 1 -o ../lib/a.wav\n");
    EXPECT_TRUE (run ("--job lib/j.job -q --output-folder mine")
                     .output.startsWith ("blorbs-render: j.job:1: -o: ../lib/a.wav is outside "
                                         + mine.getFullPathName()));
    EXPECT_FALSE (lib.getChildFile ("a.wav").exists());
    untouched();

    // Run from elsewhere, a line without -o and the manifest still land in the job's folder.
    lib.getChildFile ("j.job").replaceWithText ("--length 0.2 --seed 1 --ucs-name\n");
    ASSERT_EQ (run ("--job lib/j.job -q").exitCode, 0);
    EXPECT_TRUE (lib.getChildFile ("WATRBubl_Bubbles_Blorbs_Blorbs.wav").existsAsFile());
    EXPECT_TRUE (lib.getChildFile ("j.manifest.csv").existsAsFile());
    EXPECT_EQ (files(), juce::StringArray ({ "outside.txt" })) << "nothing where it was run from";
}

// A folder where a file is expected is refused by name before anything renders.
TEST_F (RenderTool, AFolderWhereAFileBelongsIsRefused)
{
    const auto folder = dir.getFile().getChildFile ("d.png");
    ASSERT_TRUE (folder.createDirectory());
    dir.getFile().getChildFile ("j.job").replaceWithText ("--length 0.2 --seed 1 -o a.wav\n");

    expectRefused (
        {
            { "--midi d.png -o a.wav", "--midi: " },
            { "--state d.png -o a.wav", "d.png is a folder, not a file" },
            { "--from-file d.png -o a.wav", "d.png is a folder, not a file" },
            { "--job d.png", "d.png is a folder, not a file" },
            { "--length 0.2 -o a.wav --save-state d.png", "d.png is a folder, not a file to write" },
            { "--length 0.2 -o a.wav --spectrogram d.png", "d.png is a folder, not a file to write" },
            { "--job j.job --manifest d.png", "d.png is a folder, not a file to write" },
        },
        { "j.job" });
    EXPECT_TRUE (folder.isDirectory());
}

// A command line writes where its user says, but a folder in a take's place is never replaced.
TEST_F (RenderTool, NoFolderIsReplacedByATake)
{
    const auto folder = dir.getFile().getChildFile ("takes");
    ASSERT_TRUE (folder.createDirectory());

    expectRefused ({
        { "--length 0.2 -q -o takes", "/takes is a folder (name a file in it, or add --ucs-name)" },
        { "--length 0.2 -q -o takes/", "is a folder" },
        { "--length 0.2 -q --spectrogram takes -o a.wav", "--spectrogram: takes is not a .png file" },
    });
    EXPECT_TRUE (folder.isDirectory());

    ASSERT_TRUE (dir.getFile().getChildFile ("b-2.wav").createDirectory());
    expectRefused (
        { { "--length 0.2 -q --variations 2 -o b.wav", "b-2.wav is a folder, not a file to write" } });
    EXPECT_TRUE (dir.getFile().getChildFile ("b-2.wav").isDirectory());

    // One made in the take's place while it renders stays, and the take is not written.
    OutputFile out (folder.getChildFile ("late.wav"));
    ASSERT_TRUE (out.file().replaceWithText ("take"));
    ASSERT_TRUE (out.target().createDirectory());
    EXPECT_THROW (out.commit(), RenderError);
    EXPECT_TRUE (out.target().isDirectory());

    // A link in the take's place is replaced itself; what it points to is not touched.
    const auto other = dir.getFile().getChildFile ("other.txt");
    ASSERT_TRUE (other.replaceWithText ("keep me"));
    ASSERT_TRUE (other.createSymbolicLink (folder.getChildFile ("link.wav"), true));
    OutputFile linked (folder.getChildFile ("link.wav"));
    ASSERT_TRUE (linked.file().replaceWithText ("take"));
    linked.commit();
    EXPECT_EQ (other.loadFileAsString(), "keep me");
    EXPECT_FALSE (folder.getChildFile ("link.wav").isSymbolicLink());
    EXPECT_EQ (folder.getChildFile ("link.wav").loadFileAsString(), "take");
}

// Each manifest column holds the figure its header names, in its unit.
TEST (RenderJob, ManifestColumnsHoldTheFiguresTheirHeadersName)
{
    RenderJob::Take take;
    auto options = std::make_shared<RenderOptions> (RenderOptions::parse (
        split ("--preset heavy-rain --fxname Downpour --creator JD --source Lib -o a.wav")));
    take.options = options;
    take.name = "rain/a.wav";
    take.seed = 42;

    std::vector<RenderJob::Outcome> outcomes (1);
    outcomes[0].done = true;
    auto& report = outcomes[0].report.emplace (TakeReport { TakeAnalysis (48000.0, 48000, false) });
    report.seconds = 1.5;
    report.loudness = -23.04;
    report.truePeak = std::pow (10.0, -1.25 / 20.0);
    report.loudnessRange = 4.26;
    report.maxMomentary = -18.24;
    report.maxShortTerm = -20.96;
    report.limited = TruePeakLimiter::Result { 7.24, 0.0573 };

    const auto rows = juce::StringArray::fromLines (RenderJob::manifest ({ take }, outcomes).trim());
    ASSERT_EQ (rows.size(), 2);
    const auto header = juce::StringArray::fromTokens (rows[0], ",", ""),
               row = juce::StringArray::fromTokens (rows[1], ",", "");
    ASSERT_EQ (header.size(), row.size());
    const std::map<juce::String, juce::String> expected {
        { "file", "rain/a.wav" },
        { "preset", "Heavy Rain" },
        { "seed", "42" },
        { "seconds", "1.500" },
        { "loudness_lufs", "-23.04" },
        { "true_peak_dbtp", "-1.25" },
        { "loudness_range_lu", "4.26" },
        { "max_momentary_lufs", "-18.24" },
        { "max_short_term_lufs", "-20.96" },
        { "limited_db", "7.24" },
        { "catid", "RAINWatr" },
        { "fxname", "Downpour" },
        { "creator", "JD" },
        { "source", "Lib" },
    };

    for (int i = 0; i < header.size(); ++i)
        if (const auto it = expected.find (header[i]); it != expected.end())
            EXPECT_EQ (row[i], it->second) << header[i];

    EXPECT_EQ (header.size(), (int) expected.size() + 1) << "every column but the centroid checked";
}
