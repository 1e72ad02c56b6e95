// Takes as game engines and sound libraries take them: loop points, loudness targets and the
// limiter, loudness and library fields in the file, read back by readers of their own.
#include "DeliveryTarget.h"
#include "LoudnessMeter.h"
#include "RenderJob.h"
#include "RenderToolFixture.h"
#include "TakeWriter.h"
#include "TruePeakLimiter.h"
#include "UcsCatalogue.h"
#include "parameters/FactoryPreset.h"

#include <FLAC/metadata.h>
#include <sndfile.h>

#include <cmath>
#include <map>

namespace
{
double decibels (double linear) { return 20.0 * std::log10 (linear); }

// A 1 kHz tone of `dbfs` on both channels from `from` to `to` seconds of a take `seconds` long.
juce::AudioBuffer<float> toneBurst (double rate, double seconds, double from, double to, double dbfs)
{
    juce::AudioBuffer<float> b (2, (int) std::lround (rate * seconds));
    b.clear();
    const auto amplitude = std::pow (10.0, dbfs / 20.0);

    for (int i = (int) std::lround (from * rate); i < (int) std::lround (to * rate); ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (
                ch, i,
                (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate)));

    return b;
}

LoudnessFigures measure (const juce::AudioBuffer<float>& take, double rate)
{
    LoudnessMeter meter (take.getNumChannels(), rate);
    meter.add (take);
    return meter.figures();
}

// A WAV file's chunks by their ids, read by walking the RIFF structure; `tiled` says whether the
// chunks, padding and all, fill the file exactly as its RIFF size says.
struct Chunks
{
    std::map<std::string, juce::MemoryBlock> byId;
    std::vector<std::string> order;
    bool tiled = false;
};

Chunks walk (const juce::MemoryBlock& bytes)
{
    Chunks result;
    const auto* data = static_cast<const char*> (bytes.getData());

    if (bytes.getSize() < 12 || memcmp (data, "RIFF", 4) != 0)
        return result;

    size_t at = 12;

    while (at + 8 <= bytes.getSize())
    {
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (data + at + 4);

        if (at + 8 + size > bytes.getSize())
            return result;

        result.order.emplace_back (data + at, 4);
        result.byId[result.order.back()] = juce::MemoryBlock (data + at + 8, size);
        at += 8 + size + (size & 1);
    }

    result.tiled =
        at == bytes.getSize() && juce::ByteOrder::littleEndianInt (data + 4) + 8 == bytes.getSize();
    return result;
}

juce::int16 word16 (const juce::MemoryBlock& b, size_t offset)
{
    return (juce::int16) juce::ByteOrder::littleEndianShort (static_cast<const char*> (b.getData()) + offset);
}

std::map<juce::String, juce::String> flacComments (const juce::File& file)
{
    std::map<juce::String, juce::String> comments;
    FLAC__StreamMetadata* tags = nullptr;

    if (FLAC__metadata_get_tags (file.getFullPathName().toRawUTF8(), &tags))
    {
        for (FLAC__uint32 i = 0; i < tags->data.vorbis_comment.num_comments; ++i)
        {
            const auto text =
                juce::String::fromUTF8 ((const char*) tags->data.vorbis_comment.comments[i].entry,
                                        (int) tags->data.vorbis_comment.comments[i].length);
            comments[text.upToFirstOccurrenceOf ("=", false, false)] =
                text.fromFirstOccurrenceOf ("=", false, false);
        }

        FLAC__metadata_object_delete (tags);
    }

    return comments;
}

// The file as libsndfile reads it: its samples as floats, and what its own API says of the file.
struct SndfileTake
{
    bool opened = false;
    SF_INFO info {};
    juce::AudioBuffer<float> samples;
    bool hasInstrument = false;
    SF_INSTRUMENT instrument {};
    bool hasBroadcast = false;
    SF_BROADCAST_INFO_VAR (16384) broadcast {};
};

SndfileTake readWithLibsndfile (const juce::File& file)
{
    SndfileTake take;
    auto* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &take.info);

    if (sf == nullptr)
        return take;

    take.opened = true;
    std::vector<float> interleaved ((size_t) (take.info.frames * take.info.channels));
    sf_readf_float (sf, interleaved.data(), take.info.frames);
    take.samples.setSize (take.info.channels, (int) take.info.frames);

    for (int ch = 0; ch < take.info.channels; ++ch)
        for (int i = 0; i < (int) take.info.frames; ++i)
            take.samples.setSample (ch, i, interleaved[(size_t) (i * take.info.channels + ch)]);

    take.hasInstrument =
        sf_command (sf, SFC_GET_INSTRUMENT, &take.instrument, sizeof (take.instrument)) == SF_TRUE;
    take.hasBroadcast =
        sf_command (sf, SFC_GET_BROADCAST_INFO, &take.broadcast, sizeof (take.broadcast)) == SF_TRUE;
    sf_close (sf);
    return take;
}

// The five loudness fields as EBU Tech 3285 v2 defines them, from figures measured independently.
void expectLoudnessFields (const std::array<double, 5>& written, const LoudnessFigures& measured,
                           const juce::String& what)
{
    const std::array<double, 5> expected { measured.integrated, measured.range, decibels (measured.truePeak),
                                           measured.maxMomentary, measured.maxShortTerm };
    const char* names[] = { "LoudnessValue", "LoudnessRange", "MaxTruePeakLevel", "MaxMomentaryLoudness",
                            "MaxShortTermLoudness" };

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (written[i], expected[i], 0.0051) << what << " " << names[i];
}
} // namespace

TEST (TruePeakLimiter, HoldsTheOversampledPeakWithOneSmoothGainAndLeavesTheRestAlone)
{
    const auto rate = 48000.0;
    const auto ceiling = std::pow (10.0, -1.0 / 20.0);

    // Quiet, a loud burst 7 dB over the ceiling, quiet again; the right channel half the left.
    auto take = toneBurst (rate, 3.0, 0.0, 3.0, -20.0);
    const auto loud = toneBurst (rate, 3.0, 1.0, 1.2, 6.0);
    take.addFrom (0, 0, loud, 0, 0, take.getNumSamples());
    take.addFrom (1, 0, loud, 1, 0, take.getNumSamples());
    take.applyGain (1, 0, take.getNumSamples(), 0.5f);
    const auto original = take;

    const auto result = TruePeakLimiter::apply (take, rate, ceiling);

    const auto envelope = TruePeakLimiter::peakEnvelope (take);
    EXPECT_LE (*std::max_element (envelope.begin(), envelope.end()), ceiling * 1.0001);
    EXPECT_LE (decibels (measure (take, rate).truePeak), -1.0 + 0.02) << "as libebur128 reads it too";
    EXPECT_NEAR (result.largestReductionDb, 6.0 - -1.0 + 20.0 * std::log10 (1.0 + 0.1 / 2.0), 0.6);

    const auto lookAhead = (int) std::lround (TruePeakLimiter::lookAheadSeconds * rate);
    const auto burstStart = (int) (1.0 * rate), burstEnd = (int) (1.2 * rate);
    auto previousGain = 1.0, largestStep = 0.0;

    for (int i = 0; i < take.getNumSamples(); ++i)
    {
        const auto x = (double) original.getSample (0, i), y = (double) take.getSample (0, i);

        // One gain: the right channel stays exactly half the left.
        ASSERT_EQ (take.getSample (1, i), take.getSample (0, i) * 0.5f) << i;

        if (i < burstStart - lookAhead)
        {
            ASSERT_EQ (y, x) << "untouched before the look-ahead reaches the burst, at " << i;
        }

        if (std::abs (x) > 1.0e-3)
        {
            const auto gain = y / x;
            largestStep = std::max (largestStep, std::abs (gain - previousGain));
            previousGain = gain;
        }
    }

    // The ramp down takes the whole look-ahead: no step bigger than the reduction spread over it.
    EXPECT_LE (largestStep, (1.0 - std::pow (10.0, -result.largestReductionDb / 20.0)) / lookAhead * 2.5);

    // Back to unity within 14 release time constants of the burst's end.
    const auto back = burstEnd + (int) (14.5 * TruePeakLimiter::releaseSeconds * rate);
    for (int i = back; i < take.getNumSamples(); ++i)
        ASSERT_EQ (take.getSample (0, i), original.getSample (0, i)) << i;

    EXPECT_GT (result.limitedFraction, 0.2 / 3.0);
    EXPECT_LT (result.limitedFraction, (0.2 + 14.5 * TruePeakLimiter::releaseSeconds) / 3.0);

    // Below the ceiling nothing is touched, bit for bit.
    auto quiet = original;
    quiet.applyGain (0.1f);
    const auto before = quiet;
    const auto none = TruePeakLimiter::apply (quiet, rate, ceiling);
    EXPECT_EQ (none.largestReductionDb, 0.0);
    for (int i = 0; i < quiet.getNumSamples(); ++i)
        ASSERT_EQ (quiet.getSample (0, i), before.getSample (0, i));
}

TEST (TruePeakLimiter, FindsThePeakBetweenSamples)
{
    // A sine at a quarter of the rate, sampled at 45 degrees off its crests: every sample is at
    // 0.7071 of the crest, which lies between two samples.
    juce::AudioBuffer<float> take (1, 4800);

    for (int i = 0; i < take.getNumSamples(); ++i)
        take.setSample (0, i,
                        (float) (0.5
                                 * std::sin (juce::MathConstants<double>::halfPi * i
                                             + juce::MathConstants<double>::pi / 4.0)));

    const auto envelope = TruePeakLimiter::peakEnvelope (take);
    EXPECT_NEAR (envelope[2400], 0.5, 0.005) << "the crest, not the samples' 0.354";
}

TEST (LoudnessMeter, ReadsTheLoudestMomentaryAndShortTermWindows)
{
    // 2 s of silence, 1 s of a stereo 1 kHz tone at -23 dBFS (-23 LUFS while it lasts), 3 s of silence.
    for (const auto rate : { 48000.0, 44100.0 })
    {
        const auto take = toneBurst (rate, 6.0, 2.0, 3.0, -23.0);
        const auto whole = measure (take, rate);
        EXPECT_NEAR (whole.maxMomentary, -23.0, 0.05) << "a 400 ms window lies inside the tone";
        EXPECT_NEAR (whole.maxShortTerm, -23.0 + 10.0 * std::log10 (1.0 / 3.0), 0.05)
            << "a 3 s window holds the tone's 1 s";

        // The figures do not depend on the blocks the take comes in.
        LoudnessMeter blocks (2, rate);
        for (int start = 0; start < take.getNumSamples(); start += 777)
        {
            const auto n = std::min (777, take.getNumSamples() - start);
            blocks.add (juce::AudioBuffer<float> (const_cast<float* const*> (take.getArrayOfReadPointers()),
                                                  2, start, n));
        }
        const auto inBlocks = blocks.figures();
        EXPECT_EQ (inBlocks.maxMomentary, whole.maxMomentary);
        EXPECT_EQ (inBlocks.maxShortTerm, whole.maxShortTerm);
    }

    LoudnessMeter silence (2, 48000.0);
    juce::AudioBuffer<float> quiet (2, 48000);
    quiet.clear();
    silence.add (quiet);
    EXPECT_TRUE (std::isinf (silence.figures().maxMomentary));
}

TEST (DeliveryTarget, NamesTheSpecificationsNumbersAndTheOptionsOverrideThem)
{
    const struct
    {
        const char* name;
        double loudness, truePeak;
    } targets[] = {
        { "ebu-r128", -23.0, -1.0 },    { "atsc-a85", -24.0, -2.0 },  { "game-console", -24.0, -1.0 },
        { "game-mobile", -18.0, -1.0 }, { "streaming", -14.0, -1.0 },
    };

    ASSERT_EQ (DeliveryTarget::all().size(), std::size (targets));

    for (const auto& t : targets)
    {
        const auto options = RenderOptions::parse (split (juce::String ("-o a.wav --target ") + t.name));
        EXPECT_EQ (options.loudness, t.loudness) << t.name;
        EXPECT_EQ (options.truePeak, t.truePeak) << t.name;
        EXPECT_TRUE (RenderOptions::helpText().contains (t.name)) << t.name;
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

TEST (UcsCatalogue, KnowsEveryFactoryPresetsCatIdAndNamesTheNearest)
{
    EXPECT_GT (UcsCatalogue::size(), 600);

    for (const auto& preset : FactoryBank::presets())
    {
        const auto* entry = UcsCatalogue::find (preset.catId);
        ASSERT_NE (entry, nullptr) << preset.name << ": " << preset.catId;
        EXPECT_TRUE (entry->category == "WATER" || entry->category == "RAIN"
                     || entry->category == "LIQUID & MUD" || entry->category == "AMBIENCE")
            << preset.name;
        EXPECT_TRUE (preset.fxName.isNotEmpty() && preset.fxName.length() <= 25) << preset.name;
        EXPECT_FALSE (preset.fxName.containsChar ('_')) << preset.name;
        EXPECT_TRUE (preset.keywords.isNotEmpty()) << preset.name;
    }

    ASSERT_NE (UcsCatalogue::find ("WATRBubl"), nullptr);
    EXPECT_EQ (UcsCatalogue::find ("WATRBubl")->categoryFull(), "WATER-BUBBLES");
    EXPECT_EQ (UcsCatalogue::find ("LIQBubl")->categoryFull(), "LIQUID & MUD-BUBBLES");
    EXPECT_EQ (UcsCatalogue::find ("RAIN")->categoryFull(), "RAIN-GENERAL");
    EXPECT_EQ (UcsCatalogue::find ("watrbubl"), nullptr) << "the CatID's case is part of it";
    EXPECT_EQ (UcsCatalogue::nearest ("watrbubl")[0], "WATRBubl");
    EXPECT_EQ (UcsCatalogue::nearest ("WATRBub")[0], "WATRBubl");
    EXPECT_EQ (UcsCatalogue::nearest ("RAINWater")[0], "RAINWatr");
}

TEST (TakeWriter, PutsLoudnessIntoBextInHundredths)
{
    const struct
    {
        LoudnessFigures figures;
        std::array<juce::int16, 5> words;
    } cases[] = {
        { { -23.456, 5.004, std::pow (10.0, -1.0 / 20.0), -18.2, -20.994 },
          { -2346, 500, -100, -1820, -2099 } },
        { { -0.004, 0.0, 1.0, 0.5, -0.5 }, { 0, 0, 0, 50, -50 } },
        // Silence has no loudness: the fields say "not measured".
        { { -HUGE_VAL, 0.0, 0.0, -HUGE_VAL, -HUGE_VAL }, { 0x7fff, 0x7fff, 0x7fff, 0x7fff, 0x7fff } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TakeWriter::bextLoudness (c.figures), c.words) << c.figures.integrated;
}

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

    ASSERT_EQ (
        run ("--preset mud-pool --seed 1 --length 1 -q --catid GEOMudpot --fxname \"Hot Mud\" --creator JD "
             "--source SwampLib -o {catid}-{fxname}-{creator}-{source}.wav")
            .exitCode,
        0);
    const auto name = juce::String ("GEOMudpot-Hot Mud-JD-SwampLib.wav");
    ASSERT_TRUE (dir.getFile().getChildFile (name).existsAsFile()) << files().joinIntoString (" ");

    // The iXML chunk, read as XML by the framework's parser.
    const auto chunks = walk (bytes (name));
    EXPECT_TRUE (chunks.tiled);
    ASSERT_EQ (chunks.byId.count ("iXML"), 1u);
    const auto xml = juce::parseXML (chunks.byId.at ("iXML").toString());
    ASSERT_NE (xml, nullptr);
    const auto* user = xml->getChildByName ("USER");
    ASSERT_NE (user, nullptr);
    const auto* mud = FactoryBank::find ("mud-pool");
    const std::map<juce::String, juce::String> expected {
        { "CATID", "GEOMudpot" },      { "CATEGORY", "GEOTHERMAL" },
        { "SUBCATEGORY", "MUD POTS" }, { "CATEGORYFULL", "GEOTHERMAL-MUD POTS" },
        { "FXNAME", "Hot Mud" },       { "DESIGNER", "JD" },
        { "LIBRARY", "SwampLib" },     { "CREATORID", "JD" },
        { "SOURCEID", "SwampLib" },    { "DESCRIPTION", mud->description },
        { "KEYWORDS", mud->keywords },
    };

    for (const auto& [tag, value] : expected)
        EXPECT_EQ (user->getChildElementAllSubText (tag, {}), value) << tag;

    // libsndfile reads the file, extra chunk and all.
    const auto take = readWithLibsndfile (dir.getFile().getChildFile (name));
    EXPECT_TRUE (take.opened);
    EXPECT_EQ (take.info.frames, 48000);

    // A FLAC take carries the same as comments, and the options travel with --from-file.
    ASSERT_EQ (run ("--preset mud-pool --seed 1 --length 1 -q --fxname \"Hot Mud\" --format flac -o mud.flac")
                   .exitCode,
               0);
    auto comments = flacComments (dir.getFile().getChildFile ("mud.flac"));
    EXPECT_EQ (comments["CATID"], "LIQBubl");
    EXPECT_EQ (comments["CATEGORYFULL"], "LIQUID & MUD-BUBBLES");
    EXPECT_EQ (comments["FXNAME"], "Hot Mud");
    EXPECT_EQ (comments["DESCRIPTION"], mud->description);
    ASSERT_EQ (run ("--from-file mud.flac -q -o again.flac").exitCode, 0);
    EXPECT_EQ (flacComments (dir.getFile().getChildFile ("again.flac"))["FXNAME"], "Hot Mud");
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
    });
}
