// blorbs-render's delivery: the limiter, short effects, loudness and library fields in the file, loop points
// as libsndfile reads them.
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

#include <regex>

TEST_F (RenderTool, LimitedTakesReachTheirLoudnessUnderTheCeiling)
{
    for (const auto* preset : { "heavy-rain", "fizz-in-a-glass" })
    {
        for (const auto target : { -18.0, -14.0 })
        {
            const auto args = juce::String ("--preset ") + preset
                              + " --seed 4 --hold 8 --length 8 --format wav24 --loudness "
                              + juce::String (target) + " -o ";
            const auto limited = run (args + "limited.wav --limit");
            ASSERT_EQ (limited.exitCode, 0) << limited.output;
            const auto take = readWithLibsndfile (dir.getFile().getChildFile ("limited.wav"));
            ASSERT_TRUE (take.opened);
            const auto figures = measure (take.samples, 48000.0);
            EXPECT_NEAR (figures.integrated, target, 0.2) << preset << " " << target;
            EXPECT_LE (decibels (figures.truePeak), -1.0) << preset << " " << target;
            EXPECT_TRUE (limited.output.contains ("limited by up to ")) << limited.output;
            EXPECT_FALSE (limited.output.contains ("held the take")) << limited.output;
            std::cout << preset << " at " << target << " LUFS with --limit: " << figures.integrated
                      << " LUFS, " << decibels (figures.truePeak) << " dBTP" << std::endl;

            // Without the limiter the ceiling holds the take short, and says what would not.
            const auto plain = run (args + "plain.wav");
            ASSERT_EQ (plain.exitCode, 0) << plain.output;
            EXPECT_TRUE (plain.output.contains ("the true-peak ceiling of -1.0 dBTP held the take at "))
                << plain.output;
            EXPECT_TRUE (plain.output.contains ("--limit")) << plain.output;
            EXPECT_LT (measure (samples ("plain.wav"), 48000.0).integrated, target - 0.2)
                << "short of the target";
        }
    }

    // A take that never reaches the ceiling is the same with or without the limiter, bit for bit.
    for (const juce::String ext : { "wav", "flac" })
    {
        const auto args = "--preset heavy-rain --seed 4 --length 4 --loudness -30 -q --format "
                          + juce::String (ext == "wav" ? "wav24" : "flac") + " -o ";
        ASSERT_EQ (run (args + "a." + ext).exitCode, 0);
        const auto limited = run (args + "b." + ext + " --limit");
        ASSERT_EQ (limited.exitCode, 0);
        EXPECT_FALSE (limited.output.contains ("limited")) << "nothing to report: " << limited.output;
        const auto a = readWithLibsndfile (dir.getFile().getChildFile ("a." + ext));
        const auto b = readWithLibsndfile (dir.getFile().getChildFile ("b." + ext));
        ASSERT_EQ (a.samples.getNumSamples(), b.samples.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.samples.getNumSamples(); ++i)
                ASSERT_EQ (a.samples.getSample (ch, i), b.samples.getSample (ch, i)) << ext << " " << i;
    }
}

TEST_F (RenderTool, LevelsShortEffectsByTheirLoudestWindow)
{
    // Under 3 s, the loudest 400 ms is what --loudness levels, and stderr says so.
    const auto shortTake =
        run ("--preset boiling-pot --seed 3 --hold 0.6 --length 1 --loudness -20 --format wav24 -o plop.wav");
    ASSERT_EQ (shortTake.exitCode, 0) << shortTake.output;
    EXPECT_TRUE (
        shortTake.output.contains ("shorter than 3 s, so levelled by its maximum momentary loudness"))
        << shortTake.output;
    EXPECT_NEAR (measure (samples ("plop.wav"), 48000.0).maxMomentary, -20.0, 0.1);

    const struct
    {
        const char* measure;
        double LoudnessFigures::*figure;
    } measures[] = {
        { "integrated", &LoudnessFigures::integrated },
        { "short-term", &LoudnessFigures::maxShortTerm },
        { "momentary", &LoudnessFigures::maxMomentary },
    };

    for (const auto& m : measures)
    {
        const auto result = run (
            juce::String ("--preset boiling-pot --seed 3 --hold 4 --length 5 --loudness -26 -q --measure ")
            + m.measure + " -o take.wav");
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_FALSE (result.output.contains ("shorter than")) << result.output;
        EXPECT_NEAR (measure (samples ("take.wav"), 48000.0).*m.figure, -26.0, 0.1) << m.measure;
        EXPECT_TRUE (result.output.contains ("momentary max ") && result.output.contains ("short-term max "))
            << result.output;
    }
}

TEST_F (RenderTool, TakesCarryTheirLoudnessAsWrittenForLibsndfileAndOurOwnReader)
{
    ASSERT_EQ (run ("--preset fizz-in-a-glass --seed 9 --loop 4 --crossfade 0.5 --target ebu-r128 --format "
                    "wav16 -q -o fizz.wav")
                   .exitCode,
               0);
    const auto file = dir.getFile().getChildFile ("fizz.wav");
    const auto take = readWithLibsndfile (file);
    ASSERT_TRUE (take.opened);
    const auto measured = measure (take.samples, 48000.0);
    EXPECT_NEAR (measured.integrated, -23.0, 0.1);

    // libsndfile's reading of the chunk...
    ASSERT_TRUE (take.hasBroadcast);
    EXPECT_EQ (take.broadcast.version, 2);
    expectLoudnessFields ({ take.broadcast.loudness_value / 100.0, take.broadcast.loudness_range / 100.0,
                            take.broadcast.max_true_peak_level / 100.0,
                            take.broadcast.max_momentary_loudness / 100.0,
                            take.broadcast.max_shortterm_loudness / 100.0 },
                          measured, "libsndfile");

    // ... and ours, from the chunk's layout: Version at byte 346, the five fields from byte 412.
    const auto chunks = walk (bytes ("fizz.wav"));
    EXPECT_TRUE (chunks.tiled) << "the chunk sizes add up to the file";
    const auto& bext = chunks.byId.at ("bext");
    ASSERT_GE (bext.getSize(), 602u);
    EXPECT_EQ (word16 (bext, 346), 2);
    expectLoudnessFields ({ word16 (bext, 412) / 100.0, word16 (bext, 414) / 100.0,
                            word16 (bext, 416) / 100.0, word16 (bext, 418) / 100.0,
                            word16 (bext, 420) / 100.0 },
                          measured, "bext");

    // FLAC: the same figures as comments.
    ASSERT_EQ (run ("--preset fizz-in-a-glass --seed 9 --length 4 --target streaming --limit --format flac16 "
                    "-q -o fizz.flac")
                   .exitCode,
               0);
    const auto flacFile = dir.getFile().getChildFile ("fizz.flac");
    const auto flac = readWithLibsndfile (flacFile);
    ASSERT_TRUE (flac.opened);
    const auto flacMeasured = measure (flac.samples, 48000.0);
    auto comments = flacComments (flacFile);
    expectLoudnessFields (
        { comments["LOUDNESSVALUE"].getDoubleValue(), comments["LOUDNESSRANGE"].getDoubleValue(),
          comments["MAXTRUEPEAKLEVEL"].getDoubleValue(), comments["MAXMOMENTARYLOUDNESS"].getDoubleValue(),
          comments["MAXSHORTTERMLOUDNESS"].getDoubleValue() },
        flacMeasured, "FLAC");
    EXPECT_EQ (comments.count ("BLORBS_STATE"), 1u) << "the provenance is still there";
}

TEST_F (RenderTool, LoopPointsAsLibsndfileReadsThem)
{
    ASSERT_EQ (run ("--preset heavy-rain --loop 2 --crossfade 0.2 -q --format wav24 -o loop.wav").exitCode,
               0);
    ASSERT_EQ (run ("--length 1 -q --format wav24 -o shot.wav").exitCode, 0);
    ASSERT_EQ (run ("--preset heavy-rain --loop 2 --crossfade 0.2 -q --format flac -o loop.flac").exitCode,
               0);
    ASSERT_EQ (run ("--length 1 -q --format flac -o shot.flac").exitCode, 0);

    const auto loop = readWithLibsndfile (dir.getFile().getChildFile ("loop.wav"));
    ASSERT_TRUE (loop.opened);
    EXPECT_EQ (loop.info.frames, 96000);
    ASSERT_TRUE (loop.hasInstrument);
    ASSERT_EQ (loop.instrument.loop_count, 1);
    EXPECT_EQ (loop.instrument.loops[0].mode, SF_LOOP_FORWARD);
    EXPECT_EQ (loop.instrument.loops[0].start, 0u);
    // The chunk's end is the last looped frame; libsndfile releases differ on whether they hand it on
    // as it is or as one past it.
    EXPECT_TRUE (loop.instrument.loops[0].end == 95999u || loop.instrument.loops[0].end == 96000u)
        << loop.instrument.loops[0].end;
    EXPECT_EQ (loop.instrument.loops[0].count, 0u) << "for ever";
    EXPECT_EQ (loop.instrument.basenote, 60) << "the note the loop was played at";

    // Every field of the sampler chunk, as the RIFF definition lays it out.
    const auto smpl = walk (bytes ("loop.wav")).byId.at ("smpl");
    ASSERT_EQ (smpl.getSize(), 36u + 24u);
    const auto field = [&smpl] (int offset)
    { return juce::ByteOrder::littleEndianInt (static_cast<const char*> (smpl.getData()) + offset); };
    const std::pair<int, juce::uint32> fields[] = {
        { 0, 0 },
        { 4, 0 },
        { 8, 20833 } /* ns per sample at 48 kHz */,
        { 12, 60 },
        { 16, 0 },
        { 20, 0 },
        { 24, 0 },
        { 28, 1 },
        { 32, 0 },
        { 36, 0 },
        { 40, 0 } /* forward */,
        { 44, 0 },
        { 48, 95999 },
        { 52, 0 },
        { 56, 0 } /* for ever */,
    };

    for (const auto& [offset, value] : fields)
        EXPECT_EQ (field (offset), value) << "smpl byte " << offset;

    const auto shot = readWithLibsndfile (dir.getFile().getChildFile ("shot.wav"));
    ASSERT_TRUE (shot.opened);
    EXPECT_FALSE (shot.hasInstrument) << "no sampler chunk at all";

    for (const auto* name : { "loop.wav", "shot.wav" })
        EXPECT_TRUE (walk (bytes (name)).tiled) << name;

    // Float samples need a fact chunk with the frame count; integer ones none.
    ASSERT_EQ (run ("--length 1 -q -o float.wav").exitCode, 0);
    const auto floatChunks = walk (bytes ("float.wav"));
    EXPECT_TRUE (floatChunks.tiled);
    ASSERT_EQ (floatChunks.byId.count ("fact"), 1u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (floatChunks.byId.at ("fact").getData()), 48000u);
    EXPECT_EQ (walk (bytes ("shot.wav")).byId.count ("fact"), 0u);

    auto flacLoop = flacComments (dir.getFile().getChildFile ("loop.flac"));
    EXPECT_EQ (flacLoop["LOOPSTART"], "0");
    EXPECT_EQ (flacLoop["LOOPLENGTH"], "96000");
    EXPECT_EQ (flacComments (dir.getFile().getChildFile ("shot.flac")).count ("LOOPSTART"), 0u);

    // Rendered again from the file, or by a job, a loop is a loop again.
    ASSERT_EQ (run ("--from-file loop.flac -q -o again.flac").exitCode, 0);
    EXPECT_EQ (flacComments (dir.getFile().getChildFile ("again.flac"))["LOOPLENGTH"], "96000");
    dir.getFile()
        .getChildFile ("loops.job")
        .replaceWithText ("--preset fizz-in-a-glass --loop 1.5 --format wav16 -o job.wav\n"
                          "--preset fizz-in-a-glass --loop 1.5 --format flac16 -o job.flac\n");
    ASSERT_EQ (run ("--job loops.job -q").exitCode, 0);
    const auto job = readWithLibsndfile (dir.getFile().getChildFile ("job.wav"));
    ASSERT_TRUE (job.hasInstrument);
    EXPECT_EQ (job.instrument.loop_count, 1);
    EXPECT_EQ (flacComments (dir.getFile().getChildFile ("job.flac"))["LOOPLENGTH"], "72000");
}

TEST_F (RenderTool, LibraryFieldsNameTheFileAndTravelInIt)
{
    dir.getFile().getChildFile ("lib").createDirectory();
    const auto result =
        run ("--preset fizz-in-a-glass --seed 1 --length 1 --variations 2 -q --ucs-name -o lib/");
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (
        dir.getFile().getChildFile ("lib/WATRFizz_Fizz in a Glass 1_Blorbs_Blorbs.wav").existsAsFile());
    EXPECT_TRUE (
        dir.getFile().getChildFile ("lib/WATRFizz_Fizz in a Glass 2_Blorbs_Blorbs.wav").existsAsFile());

    // Each field apart from every other, with what XML must escape in it.
    ASSERT_EQ (
        run ("--preset mud-pool --seed 1 --length 1 -q --catid GEOMudpot --fxname \"Hot & Mud\" --creator JD "
             "--source SwampLib -o {catid}-{fxname}-{creator}-{source}.wav")
            .exitCode,
        0);
    const auto name = juce::String ("GEOMudpot-Hot & Mud-JD-SwampLib.wav");
    ASSERT_TRUE (dir.getFile().getChildFile (name).existsAsFile()) << files().joinIntoString (" ");

    // The iXML chunk, read as XML by a strict parser of its own.
    const auto chunks = walk (bytes (name));
    EXPECT_TRUE (chunks.tiled);
    ASSERT_EQ (chunks.byId.count ("iXML"), 1u);
    const auto user = ixmlUserFields (chunks.byId.at ("iXML"));
    ASSERT_TRUE (user.has_value()) << "well-formed XML";
    const auto* mud = FactoryBank::find ("mud-pool");
    const std::map<juce::String, juce::String> expected {
        { "CATID", "GEOMudpot" },      { "CATEGORY", "GEOTHERMAL" },
        { "SUBCATEGORY", "MUD POTS" }, { "CATEGORYFULL", "GEOTHERMAL-MUD POTS" },
        { "FXNAME", "Hot & Mud" },     { "DESIGNER", "JD" },
        { "LIBRARY", "SwampLib" },     { "CREATORID", "JD" },
        { "SOURCEID", "SwampLib" },    { "DESCRIPTION", mud->description },
        { "KEYWORDS", mud->keywords }, { "EMBEDDER", "Blorbs" },
    };

    EXPECT_EQ (*user, expected);

    // libsndfile reads the file, extra chunk and all.
    const auto take = readWithLibsndfile (dir.getFile().getChildFile (name));
    EXPECT_TRUE (take.opened);
    EXPECT_EQ (take.info.frames, 48000);

    // A FLAC take carries the same as comments, and the options travel with --from-file.
    ASSERT_EQ (
        run ("--preset mud-pool --seed 1 --length 1 -q --catid GEOMudpot --fxname \"Hot & Mud\" --creator JD "
             "--source SwampLib --format flac -o mud.flac")
            .exitCode,
        0);
    auto comments = flacComments (dir.getFile().getChildFile ("mud.flac"));

    for (const auto& [tag, value] : expected)
        if (tag != "EMBEDDER")
            EXPECT_EQ (comments[tag], value) << tag;

    ASSERT_EQ (run ("--from-file mud.flac -q -o again.flac").exitCode, 0);
    EXPECT_EQ (flacComments (dir.getFile().getChildFile ("again.flac"))["FXNAME"], "Hot & Mud");
}

TEST_F (RenderTool, RefusesBadDeliveryRequestsInOneLineAndWritesNothing)
{
    expectRefused ({
        { "-o a.wav --target loud",
          "--target: no delivery target 'loud' (ebu-r128, atsc-a85, game-console, game-mobile, streaming)" },
        { "-o a.wav --catid WATRBub", "--catid: 'WATRBub' is not a UCS CatID (nearest: WATRBubl" },
        { "-o a.wav --catid watrbubl", "nearest: WATRBubl" },
        { "-o a.wav --fxname Big_Drop", "--fxname: 'Big_Drop' may not hold '_'" },
        { "-o a.wav --creator a/b", "--creator: 'a/b' may not hold" },
        { "-o a.wav --source ..\\x", "may not hold" },
        { "-o a.wav --limit", "--limit: a limiter needs a loudness to reach" },
        { "-o a.wav --measure momentary", "--measure: only with --loudness or --target" },
        { "-o a.wav --loudness -20 --measure peak", "--measure: 'peak' is not one of" },
        { "-o a.wav --loudness -20 --hold 0.1 --length 0.399",
          "--loudness: a take of 0.399 s is shorter than the 400 ms its momentary loudness is read over" },
        { "-o a.wav --loudness -20 --measure short-term --length 2.999",
          "--loudness: a take of 2.999 s is shorter than the 3 s its short-term loudness is read over" },
        { "-o a.wav --loudness -20 --measure integrated --length 0.3",
          "shorter than the 400 ms its integrated" },
    });
}

// SOURCE_DATE_EPOCH dates a take (bext's origination, FLAC's DATE) and keeps the same command's file
// the same; without it there is no date at all.
TEST_F (RenderTool, TakesCarryTheDateSourceDateEpochGivesAndNoneWithout)
{
    const auto origination = [this] (const char* name)
    {
        const auto bext = walk (bytes (name)).byId.at ("bext");
        return juce::String (static_cast<const char*> (bext.getData()) + 320, 18);
    };
    const juce::String take ("--preset heavy-rain --seed 7 --length 0.5 -q -o ");

    ASSERT_EQ (run (take + "plain.wav").exitCode, 0);
    EXPECT_EQ (origination ("plain.wav"), juce::String()) << "date and time left NUL";

    setenv ("SOURCE_DATE_EPOCH", "1700000000", 1);
    const auto first = run (take + "a.wav").exitCode, second = run (take + "b.wav").exitCode;
    const auto flac = run (take + "a.flac --format flac").exitCode;
    setenv ("SOURCE_DATE_EPOCH", "1.7e9", 1);
    const auto bad = run (take + "d.wav");
    unsetenv ("SOURCE_DATE_EPOCH");

    ASSERT_EQ (first, 0);
    ASSERT_EQ (second, 0);
    ASSERT_EQ (flac, 0);
    const auto bext = walk (bytes ("a.wav")).byId.at ("bext");
    EXPECT_EQ (juce::String (static_cast<const char*> (bext.getData()) + 320, 10), "2023-11-14");
    EXPECT_EQ (juce::String (static_cast<const char*> (bext.getData()) + 330, 8), "22:13:20");
    EXPECT_EQ (bytes ("a.wav"), bytes ("b.wav")) << "the same command and epoch, the same file";
    EXPECT_EQ (flacComments (dir.getFile().getChildFile ("a.flac"))["DATE"], "2023-11-14T22:13:20Z");
    EXPECT_EQ (juce::String (
                   readWithLibsndfile (dir.getFile().getChildFile ("a.wav")).broadcast.origination_date, 10),
               "2023-11-14")
        << "as libsndfile reads it";

    EXPECT_EQ (bad.exitCode, 2);
    EXPECT_TRUE (bad.output.startsWith ("blorbs-render: SOURCE_DATE_EPOCH: '1.7e9' is not a whole number"))
        << bad.output;
    EXPECT_FALSE (dir.getFile().getChildFile ("d.wav").exists());
}

namespace
{
// The number printed where the pattern's # stands ("true peak # dBTP"), read as a number: "-inf" is
// minus infinity, and text that is not a number there is a failure, not a zero.
double printedNumber (const juce::String& output, const std::string& pattern)
{
    const auto escaped = std::regex_replace (pattern, std::regex (R"([()+.%])"), R"(\$&)");
    const auto at = escaped.find ('#');
    const std::regex number (escaped.substr (0, at) + R"((-inf|-?[0-9]+(\.[0-9]+)?))"
                             + escaped.substr (at + 1));
    const auto text = output.toStdString();
    std::smatch match;

    if (! std::regex_search (text, match, number))
    {
        ADD_FAILURE() << "no number at '" << pattern << "' in: " << output;
        return std::nan ("");
    }

    return match[1] == "-inf" ? -HUGE_VAL : std::stod (match[1]);
}

bool within (double printed, double expected, double tolerance)
{
    return (std::isinf (printed) && printed == expected) || std::abs (printed - expected) <= tolerance;
}
} // namespace

// Every figure the renderer prints is the take's own, read back as a number and held to the file's
// samples and libebur128, to the printed digit and what the two meters may differ by: the report line
// of a take with a loud part, a soft part and silence at its end; the limiter's figures, from the
// limited take beside the one it was made from; and the loudness a ceiling held a take at, for each
// measure.
TEST_F (RenderTool, EveryPrintedFigureIsTheTakesOwn)
{
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 5760); // 6 s at 120 bpm
        track.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 20), 6240);
        track.addEvent (juce::MidiMessage::noteOff (1, 62), 12480);
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (track);
        juce::FileOutputStream out (dir.getFile().getChildFile ("parts.mid"));
        midi.writeTo (out);
    }

    const auto args = juce::String ("--preset heavy-rain --seed 6 --midi parts.mid --length 16 -o ");
    const auto raw = run (args + "raw.wav");
    ASSERT_EQ (raw.exitCode, 0) << raw.output;
    const auto take = samples ("raw.wav");
    const auto ours = measure (take, 48000.0), reference = referenceFigures (take, 48000.0);
    ASSERT_GT (ours.range, 1.0);
    auto squares = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < take.getNumSamples(); ++i)
            squares += (double) take.getSample (ch, i) * take.getSample (ch, i);

    const struct
    {
        const char* pattern;
        double expected, tolerance;
    } figures[] = {
        { "peak # dBFS", decibels (take.getMagnitude (0, take.getNumSamples())), 0.051 },
        { "RMS # dBFS", decibels (std::sqrt (squares / (2.0 * take.getNumSamples()))), 0.051 },
        { ", # LUFS, LRA", reference.integrated, 0.06 },
        { "LRA # LU", ours.range, 0.051 },
        { "true peak # dBTP", decibels (reference.truePeak), 0.1 },
        { "momentary max # LUFS", reference.maxMomentary, 0.06 },
        { "short-term max # LUFS", reference.maxShortTerm, 0.06 },
    };

    for (const auto& f : figures)
        EXPECT_PRED3 (within, printedNumber (raw.output, f.pattern), f.expected, f.tolerance)
            << f.pattern << " in " << raw.output;

    // The limiter's one gain against the take it was given: the plain gain where it does nothing, its
    // largest reduction under that, and the share of the take's samples it took down by more than
    // 0.1 dB (read wherever a sample is not zero: a float keeps the gain to its last bits).
    const auto limitedRun = run (args + "limited.wav --loudness -12 --limit");
    ASSERT_EQ (limitedRun.exitCode, 0) << limitedRun.output;
    const auto limited = samples ("limited.wav");
    ASSERT_EQ (limited.getNumSamples(), take.getNumSamples());
    std::vector<double> gains;
    gains.reserve ((size_t) take.getNumSamples());

    for (int i = 0; i < take.getNumSamples(); ++i)
        if (std::abs (take.getSample (0, i)) > 1.0e-20f)
            gains.push_back ((double) limited.getSample (0, i) / (double) take.getSample (0, i));

    ASSERT_GT (gains.size(), 48000u);
    const auto [least, most] = std::minmax_element (gains.begin(), gains.end());
    const auto touched = (double) std::count_if (gains.begin(), gains.end(),
                                                 [most = *most] (double g)
                                                 { return g < most * std::pow (10.0, -0.1 / 20.0); });
    EXPECT_NEAR (printedNumber (limitedRun.output, "limited by up to # dB"), decibels (*most / *least), 0.051)
        << limitedRun.output;
    EXPECT_NEAR (printedNumber (limitedRun.output, "dB over # % of the take"),
                 100.0 * touched / (double) take.getNumSamples(), 0.5)
        << limitedRun.output;

    // Held under a ceiling, at the loudness the measure it levels by reads in the file.
    const struct
    {
        const char* options;
        const char* held;
        double LoudnessFigures::*figure;
    } holds[] = {
        { "--length 16", "held the take at # LUFS (", &LoudnessFigures::integrated },
        { "--length 16 --measure short-term", "held the take at # LUFS (short-term max)",
          &LoudnessFigures::maxShortTerm },
        { "--length 16 --measure momentary", "held the take at # LUFS (momentary max)",
          &LoudnessFigures::maxMomentary },
        { "--length 2", "held the take at # LUFS (momentary max)", &LoudnessFigures::maxMomentary },
    };

    for (const auto& h : holds)
    {
        const auto held = run (
            juce::String (
                "--preset heavy-rain --seed 6 --midi parts.mid --loudness -3 --true-peak -9 -o held.wav ")
            + h.options);
        ASSERT_EQ (held.exitCode, 0) << held.output;
        const auto figures = referenceFigures (samples ("held.wav"), 48000.0);
        EXPECT_NEAR (printedNumber (held.output, h.held), figures.*h.figure, 0.06)
            << h.options << ": " << held.output;
    }
}
