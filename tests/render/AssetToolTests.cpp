// blorbs-render's finished assets: loops, loudness, word lengths, fades, provenance.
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

// A WAV loop says where its loop is, as game engines and samplers read it (the sampler chunk: one
// forward loop from the first sample to the last, inclusive); a one-shot has no sampler chunk.
TEST_F (RenderTool, LoopTakesCarryTheirLoopPointsAndOneShotsNone)
{
    const auto chunks = [this] (const char* name)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (dir.getFile().getChildFile (name).loadFileAsData (bytes));
        std::map<std::string, juce::MemoryBlock> found;

        for (size_t at = 12; at + 8 <= bytes.getSize();)
        {
            const auto* chunk = static_cast<const char*> (bytes.getData()) + at;
            const auto size = (size_t) juce::ByteOrder::littleEndianInt (chunk + 4);
            found[std::string (chunk, 4)] =
                juce::MemoryBlock (chunk + 8, std::min (size, bytes.getSize() - at - 8));
            at += 8 + size + (size & 1);
        }

        return found;
    };
    const auto word = [] (const juce::MemoryBlock& b, size_t offset)
    { return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + offset); };

    for (const auto* format : { "wav24", "wav16", "wav32f" })
    {
        ASSERT_EQ (run (juce::String ("--preset heavy-rain --loop 2 --crossfade 0.2 -q --format ") + format
                        + " -o loop.wav")
                       .exitCode,
                   0);
        ASSERT_EQ (run (juce::String ("--length 1 -q --format ") + format + " -o shot.wav").exitCode, 0);

        const auto loop = chunks ("loop.wav");
        ASSERT_EQ (loop.count ("smpl"), 1u) << format;
        const auto& smpl = loop.at ("smpl");
        ASSERT_EQ (smpl.getSize(), 36u + 24u) << "the header and one loop, nothing it leaves out";
        EXPECT_EQ (word (smpl, 8), 20833u) << "sample period in ns at 48 kHz";
        EXPECT_EQ (word (smpl, 28), 1u) << "one loop";
        EXPECT_EQ (word (smpl, 36 + 4), 0u) << "forward";
        EXPECT_EQ (word (smpl, 36 + 8), 0u) << "from the first sample";
        EXPECT_EQ (word (smpl, 36 + 12), 2u * 48000u - 1u) << "to the last";
        EXPECT_EQ (word (smpl, 36 + 20), 0u) << "for ever";

        EXPECT_EQ (chunks ("shot.wav").count ("smpl"), 0u) << format;
        EXPECT_EQ (chunks ("shot.wav").count ("bext"), 1u) << format;
    }
}

TEST_F (RenderTool, LoopsFlowAcrossTheirSeamOnEveryFactoryPreset)
{
    constexpr int rate = 48000, loop = 4 * rate, window = rate / 20, hop = window / 2;

    for (const auto& preset : FactoryBank::presets())
    {
        const auto name = preset.slug() + ".wav";
        const auto result =
            run ("--preset " + preset.slug() + " --seed 1 --loop 4 --crossfade 0.5 -q -o " + name);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto take = samples (name);
        ASSERT_EQ (take.getNumSamples(), loop);

        // The step from the last sample to the first is one of the take's ordinary steps.
        auto largestSeam = 0.0, largestOrdinary = 0.0;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* y = take.getReadPointer (ch);
            std::vector<double> steps;

            for (int i = 0; i + 1 < loop; ++i)
                steps.push_back (std::abs (y[i + 1] - y[i]));

            const auto seam = std::abs (y[0] - y[loop - 1]);
            EXPECT_LE (seam, percentile (steps, 0.999)) << preset.name << " channel " << ch;
            largestSeam = std::max (largestSeam, (double) seam);
            largestOrdinary = std::max (largestOrdinary, percentile (steps, 0.999));
        }

        // 50 ms windows, played round the loop: the one across the seam is no quieter or louder,
        // and no duller or brighter (its spectral centroid), than the take's others.
        const auto windowed = [&] (int start)
        {
            juce::dsp::FFT fft (11);
            std::vector<float> frame (4096, 0.0f);
            auto squares = 0.0;

            for (int i = 0; i < window; ++i)
            {
                const auto n = (start + i + loop) % loop;
                const auto x = 0.5f * (take.getSample (0, n) + take.getSample (1, n));
                squares += (double) x * x;

                if (i < 2048)
                    frame[(size_t) i] =
                        x * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / 2048.0));
            }

            fft.performFrequencyOnlyForwardTransform (frame.data());
            auto weighted = 0.0, power = 0.0;

            for (int k = 1; k < 1024; ++k)
            {
                weighted += (double) k * rate / 2048.0 * frame[(size_t) k] * frame[(size_t) k];
                power += (double) frame[(size_t) k] * frame[(size_t) k];
            }

            return std::pair { std::sqrt (squares / window), power > 0.0 ? weighted / power : 0.0 };
        };

        // A spectrum is compared only where there is something to hear: 20 dB under the take's RMS
        // is where a sparse texture's silences between its bubbles begin.
        const auto audible = 0.1
                             * std::sqrt (0.5
                                          * (std::pow (take.getRMSLevel (0, 0, loop), 2.0f)
                                             + std::pow (take.getRMSLevel (1, 0, loop), 2.0f)));
        std::vector<double> levels, centroids;

        for (int start = 0; start + window <= loop; start += hop)
        {
            const auto [level, centroid] = windowed (start);
            levels.push_back (level);

            if (level >= audible)
                centroids.push_back (centroid);
        }

        const auto [seamLevel, seamCentroid] = windowed (-window / 2);
        std::cout << preset.name << ": seam step " << largestSeam << " (99.9 % of steps below "
                  << largestOrdinary << "), seam window RMS " << seamLevel << ", take 1-99 % "
                  << percentile (levels, 0.01) << " to " << percentile (levels, 0.99) << std::endl;
        EXPECT_GE (seamLevel, percentile (levels, 0.005)) << preset.name;
        EXPECT_LE (seamLevel, percentile (levels, 0.995)) << preset.name;

        if (seamLevel >= audible)
        {
            EXPECT_GE (seamCentroid, percentile (centroids, 0.005)) << preset.name;
            EXPECT_LE (seamCentroid, percentile (centroids, 0.995)) << preset.name;
        }
    }
}

TEST_F (RenderTool, TakesReachTheAskedLoudnessUnlessTheCeilingHoldsThem)
{
    for (const auto* preset : { "heavy-rain", "boiling-pot", "rain-on-a-pond" })
    {
        const auto name = juce::String (preset) + ".wav";
        const auto result = run (juce::String ("--preset ") + preset + " --seed 2 --length 8 --loudness -30 "
                                 + "--true-peak 0 -o " + name);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto measured = measuredLoudness (samples (name), 48000.0);
        EXPECT_NEAR (measured, -30.0, 0.1) << preset;
        std::cout << preset << " asked -30 LUFS: " << measured << " LUFS" << std::endl;
        EXPECT_NEAR (result.output.upToFirstOccurrenceOf (" LUFS", false, false)
                         .fromLastOccurrenceOf (" ", false, false)
                         .getDoubleValue(),
                     measured, 0.051)
            << result.output;
    }

    // A loudness the ceiling cannot allow: held at the ceiling, and said so.
    const auto held =
        run ("--preset heavy-rain --seed 2 --length 8 --loudness -5 --true-peak -6 -o held.wav");
    ASSERT_EQ (held.exitCode, 0) << held.output;
    EXPECT_TRUE (held.output.contains ("the true-peak ceiling of -6.0 dBTP held the take at "))
        << held.output;
    const auto take = samples ("held.wav");
    LoudnessMeter meter (2, 48000.0);
    meter.add (take);
    EXPECT_LE (20.0 * std::log10 (meter.truePeak()), -6.0 + 0.05);
    EXPECT_GE (20.0 * std::log10 (meter.truePeak()), -6.0 - 0.05);
    EXPECT_LT (meter.integrated(), -5.0);
}

TEST_F (RenderTool, WordLengthsHoldTheFloatTakeWithinTheirDither)
{
    for (const auto* args : { "-o f.wav", "-o w24.wav --format wav24", "-o w16.wav --format wav16",
                              "-o f24.flac --format flac", "-o f16.flac --format flac16" })
        ASSERT_EQ (run (juce::String ("--seed 9 --length 2 -q ") + args).exitCode, 0) << args;

    const auto reference = samples ("f.wav");

    for (const auto& [wavName, flacName, bits] :
         { std::tuple { "w24.wav", "f24.flac", 24 }, std::tuple { "w16.wav", "f16.flac", 16 } })
    {
        auto reader = read (wavName);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->bitsPerSample, bits);
        EXPECT_FALSE (reader->usesFloatingPointData);
        const auto words = wavWords (*reader);
        const auto flac = readFlac (dir.getFile().getChildFile (flacName));
        EXPECT_EQ ((int) flac.bits, bits);
        EXPECT_EQ (flac.channels, words) << "the same dither in both containers";

        // TPDF of one step each way plus the rounding: the error's variance is 1/6 + 1/12 of a step squared.
        const auto scale = std::pow (2.0, bits - 1);
        auto sum = 0.0, squares = 0.0, worst = 0.0;

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < reference.getNumSamples(); ++i)
            {
                const auto e = (double) words[(size_t) ch][(size_t) i] - reference.getSample (ch, i) * scale;
                sum += e;
                squares += e * e;
                worst = std::max (worst, std::abs (e));
            }
        }

        const auto n = 2.0 * reference.getNumSamples();
        EXPECT_LT (worst, 1.5) << bits;
        EXPECT_NEAR (sum / n, 0.0, 0.01) << bits;
        EXPECT_NEAR (std::sqrt (squares / n), 0.5, 0.01) << bits;
    }
}

TEST_F (RenderTool, FadesFollowTheirRaisedCosine)
{
    ASSERT_EQ (run ("--seed 4 --length 2 -q -o plain.wav").exitCode, 0);
    ASSERT_EQ (run ("--seed 4 --length 2 --fade-in 0.25 --fade-out 0.5 -q -o faded.wav").exitCode, 0);
    const auto plain = samples ("plain.wav"), faded = samples ("faded.wav");
    const auto length = plain.getNumSamples(), in = 12000, out = 24000;
    ASSERT_EQ (faded.getNumSamples(), length);
    const auto curve = [] (int n, int total)
    { return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (n + 0.5) / total); };

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < length; ++i)
        {
            const auto gain =
                i < in ? curve (i, in) : (i >= length - out ? curve (length - 1 - i, out) : 1.0);
            ASSERT_NEAR (faded.getSample (ch, i), plain.getSample (ch, i) * gain, 1.0e-7) << i;
        }
    }
}

TEST_F (RenderTool, TakesCarryTheirProvenanceAndRenderAgainFromIt)
{
    ASSERT_EQ (
        run ("--preset heavy-rain --seed 21 --set radius=0.003 --loop 3 --loudness -24 --format wav24 -q "
             "-o loop.wav")
            .exitCode,
        0);
    const auto comments = bextComments (dir.getFile().getChildFile ("loop.wav"));

    for (const auto* line : { "BLORBS_VERSION=1.0.0", "BLORBS_PRESET=Heavy Rain", "BLORBS_SEED=21",
                              "BLORBS_SETTINGS=radius=0.003" })
        EXPECT_TRUE (comments.contains (line)) << line << " in " << comments.joinIntoString (" | ");

    ASSERT_EQ (run ("-o scratch.wav --length 0.1 -q --set rate=0.5 --save-state mine.state").exitCode, 0);
    ASSERT_EQ (run ("--state mine.state --seed 5 --length 1 --format flac16 -q -o mine.flac").exitCode, 0);
    ASSERT_EQ (run ("--length 1 -q -o unseeded.wav").exitCode, 0);
    EXPECT_TRUE (readFlac (dir.getFile().getChildFile ("mine.flac")).comments.contains ("BLORBS_SEED=5"));

    for (const auto* take : { "loop.wav", "mine.flac", "unseeded.wav" })
    {
        const auto again = juce::String ("again-") + take;
        const auto result = run (juce::String ("--from-file ") + take + " -q -o " + again);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_EQ (bytes (take), bytes (again)) << take;
    }

    // Options after it change what it recorded.
    ASSERT_EQ (run ("--from-file loop.wav --format wav32f -q -o float.wav").exitCode, 0);
    EXPECT_EQ (read ("float.wav")->bitsPerSample, 32u);

    // Files that are not such takes, or takes that ask for more than a take may.
    {
        // A WAV as any other program writes it: format and data, no bext.
        juce::MemoryOutputStream wav;
        wav.write ("RIFF", 4);
        wav.writeInt (36 + 200);
        wav.write ("WAVEfmt ", 8);
        wav.writeInt (16);
        wav.writeShort (1);
        wav.writeShort (1);
        wav.writeInt (48000);
        wav.writeInt (96000);
        wav.writeShort (2);
        wav.writeShort (16);
        wav.write ("data", 4);
        wav.writeInt (200);
        wav.writeRepeatedByte (0, 200);
        dir.getFile().getChildFile ("plain.wav").replaceWithData (wav.getData(), wav.getDataSize());
    }

    TakeProvenance asking;
    asking.version = "1.0.0";
    asking.arguments = "--seed 1 --job other.job";
    asking.state.append ("x", 1);
    {
        TakeWriter writer (dir.getFile().getChildFile ("asking.wav"), {}, TakeFormat::wav16, 48000.0, 1,
                           asking, {}, 1);
        writer.write (juce::AudioBuffer<float> (1, 10));
        writer.finish();
    }

    // A take may ask for no more than a command line may: a 1 MHz rate (a short take, so that a reader
    // letting it through would not sit rendering the 29 GB the same rate asks for in an hour).
    asking.arguments = "--seed 1 --rate 1000000 --length 0.01";
    {
        TakeWriter writer (dir.getFile().getChildFile ("huge.wav"), {}, TakeFormat::wav16, 48000.0, 1, asking,
                           {}, 1);
        writer.write (juce::AudioBuffer<float> (1, 10));
        writer.finish();
    }

    // A provenance field with a byte that is not UTF-8 in it.
    for (const auto* take : { "loop.wav", "mine.flac" })
    {
        auto garbled = bytes (take);
        const auto* start = static_cast<char*> (garbled.getData());
        const auto* end = start + garbled.getSize();
        const std::string key ("BLORBS_VERSION=");
        const auto at = std::search (start, end, key.begin(), key.end());
        ASSERT_NE (at, end) << take;
        static_cast<char*> (garbled.getData())[(at - start) + (int) key.size() + 1] = '\xff';
        dir.getFile()
            .getChildFile (juce::String ("garbled-") + take)
            .replaceWithData (garbled.getData(), garbled.getSize());
    }

    dir.getFile().getChildFile ("text.wav").replaceWithText ("RIFF, but not really");
    juce::MemoryBlock head (bytes ("loop.wav").getData(), 400);
    dir.getFile().getChildFile ("cut.wav").replaceWithData (head.getData(), head.getSize());

    expectRefused (
        {
            { "--from-file missing.wav -q -o out.wav", "cannot read" },
            { "--from-file plain.wav -q -o out.wav", "is not a WAV file with a bext chunk" },
            { "--from-file text.wav -q -o out.wav", "is not a WAV file with a bext chunk" },
            { "--from-file cut.wav -q -o out.wav", "is not a WAV file with a bext chunk" },
            { "--from-file asking.wav -q -o out.wav", "asks for --job, which no take records" },
            { "--from-file mine.state -q -o out.wav", "is not a WAV file with a bext chunk" },
            { "--from-file huge.wav -q -o out.wav", "--rate: 1000000 Hz is outside 8000 to 192000" },
            { "--from-file garbled-loop.wav -q -o out.wav",
              "garbled-loop.wav: its bext coding history is not UTF-8 text" },
            { "--from-file garbled-mine.flac -q -o out.wav",
              "garbled-mine.flac: its BLORBS_VERSION comment is not UTF-8 text" },
        },
        files());
}

// A loop is the render's own settled stretch, each channel its own: past the crossfade every sample
// of each channel is the plain take's, at one offset for both.
TEST_F (RenderTool, ALoopKeepsEachChannelOfTheRender)
{
    ASSERT_EQ (run ("--preset heavy-rain --seed 3 --loop 2 --crossfade 0.2 -q -o loop.wav").exitCode, 0);
    ASSERT_EQ (run ("--preset heavy-rain --seed 3 --hold 12 --length 12 -q -o long.wav").exitCode, 0);
    const auto loop = samples ("loop.wav"), plain = samples ("long.wav");
    ASSERT_EQ (loop.getNumChannels(), 2);
    const auto crossfade = 9600;

    // Where the plain take holds the loop's left channel just past the crossfade.
    auto offset = -1;

    for (int k = 0; k + 64 < plain.getNumSamples() && offset < 0; ++k)
        if (std::equal (loop.getReadPointer (0, crossfade), loop.getReadPointer (0, crossfade + 64),
                        plain.getReadPointer (0, k)))
            offset = k - crossfade;

    ASSERT_GT (offset, 0) << "the loop's settled stretch is in the plain take";

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (std::equal (loop.getReadPointer (ch, crossfade),
                                 loop.getReadPointer (ch) + loop.getNumSamples(),
                                 plain.getReadPointer (ch, offset + crossfade)))
            << "channel " << ch;

    EXPECT_FALSE (std::equal (loop.getReadPointer (0), loop.getReadPointer (0) + loop.getNumSamples(),
                              loop.getReadPointer (1)))
        << "the channels differ";
}
