#include "LoudnessMeter.h"
#include "RenderJob.h"
#include "RenderToolFixture.h"
#include "TakeAnalysis.h"
#include "TakeProvenance.h"
#include "TakeShaping.h"
#include "TakeWriter.h"
#include "parameters/FactoryPreset.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace
{
juce::AudioBuffer<float> sine (int channels, double rate, double seconds, double hz, double dbfs)
{
    const auto amplitude = std::pow (10.0, dbfs / 20.0);
    juce::AudioBuffer<float> b (channels, (int) std::lround (rate * seconds));

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i,
                         (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate)));

    return b;
}

double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[(size_t) std::floor (p * (double) (values.size() - 1))];
}

double measuredLoudness (const juce::AudioBuffer<float>& take, double rate)
{
    LoudnessMeter meter (take.getNumChannels(), rate);
    meter.add (take);
    return meter.integrated();
}

// A FLAC file's samples as integers of its own word length, and its Vorbis comments.
struct FlacTake
{
    unsigned bits = 0;
    std::vector<std::vector<int>> channels;
    juce::StringArray comments;
};

FlacTake readFlac (const juce::File& file)
{
    FlacTake take;
    auto* decoder = FLAC__stream_decoder_new();
    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                           const FLAC__int32* const buffer[], void* context)
    {
        auto& t = *static_cast<FlacTake*> (context);
        t.bits = frame->header.bits_per_sample;
        t.channels.resize (frame->header.channels);

        for (unsigned ch = 0; ch < frame->header.channels; ++ch)
            t.channels[ch].insert (t.channels[ch].end(), buffer[ch], buffer[ch] + frame->header.blocksize);

        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), write, nullptr, error,
                                        &take)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);

    FLAC__stream_decoder_delete (decoder);

    FLAC__StreamMetadata* tags = nullptr;

    if (FLAC__metadata_get_tags (file.getFullPathName().toRawUTF8(), &tags))
    {
        for (FLAC__uint32 i = 0; i < tags->data.vorbis_comment.num_comments; ++i)
            take.comments.add (
                juce::String::fromUTF8 ((const char*) tags->data.vorbis_comment.comments[i].entry,
                                        (int) tags->data.vorbis_comment.comments[i].length));

        FLAC__metadata_object_delete (tags);
    }

    return take;
}

// A WAV file's integer samples, right-aligned to its word length.
std::vector<std::vector<int>> wavWords (juce::AudioFormatReader& reader)
{
    std::vector<std::vector<int>> words (reader.numChannels,
                                         std::vector<int> ((size_t) reader.lengthInSamples));
    std::vector<int*> pointers;

    for (auto& w : words)
        pointers.push_back (w.data());

    reader.read (pointers.data(), (int) reader.numChannels, 0, (int) reader.lengthInSamples, false);

    for (auto& w : words)
        for (auto& x : w)
            x >>= 32 - (int) reader.bitsPerSample;

    return words;
}

juce::StringArray bextComments (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::StringArray lines;

    if (const auto history = TakeProvenance::findCodingHistory (in))
        lines.addTokens (*history, "\r\n", "");

    lines.removeEmptyStrings();
    return lines;
}
} // namespace

TEST (LoudnessMeter, ReadsTheStandardsSineCasesAndPicksTheGain)
{
    // EBU Tech 3341 cases 1 and 2: a stereo 1 kHz sine at -23 and -33 dBFS reads -23 and -33 LUFS,
    // with no loudness range; a sine's true peak is its amplitude.
    for (const auto rate : { 48000.0, 44100.0 })
    {
        for (const auto level : { -23.0, -33.0 })
        {
            LoudnessMeter meter (2, rate);
            meter.add (sine (2, rate, 20.0, 1000.0, level));
            EXPECT_NEAR (meter.integrated(), level, 0.1) << rate;
            EXPECT_NEAR (meter.range(), 0.0, 0.1);
            EXPECT_NEAR (20.0 * std::log10 (meter.truePeak()), level, 0.1);
            std::cout << "1 kHz sine at " << level << " dBFS, " << rate << " Hz: " << meter.integrated()
                      << " LUFS, LRA " << meter.range() << " LU, true peak "
                      << 20.0 * std::log10 (meter.truePeak()) << " dBTP" << std::endl;
        }
    }

    LoudnessMeter silence (2, 48000.0);
    juce::AudioBuffer<float> zeros (2, 48000);
    zeros.clear();
    silence.add (zeros);
    EXPECT_TRUE (std::isinf (silence.integrated()));

    const struct
    {
        double integrated, truePeak;
        std::optional<double> target, ceiling;
        double gain;
        bool reached;
    } cases[] = {
        { -30.0, 0.1, -23.0, -1.0, std::pow (10.0, 7.0 / 20.0), false },        // the loudness decides
        { -30.0, 0.5, -20.0, -1.0, std::pow (10.0, -1.0 / 20.0) / 0.5, true },  // the ceiling does
        { -30.0, 1.0, std::nullopt, -6.0, std::pow (10.0, -6.0 / 20.0), true }, // a ceiling alone
        { -30.0, 0.1, std::nullopt, -6.0, 1.0, false },                         // under it already
        { -HUGE_VAL, 0.0, -23.0, -1.0, 1.0, false },                            // silence stays silent
    };

    for (const auto& c : cases)
    {
        const auto g = LoudnessMeter::gainFor (c.integrated, c.truePeak, c.target, c.ceiling);
        EXPECT_NEAR (g.gain, c.gain, 1.0e-9 * c.gain) << c.integrated << " " << c.truePeak;
        EXPECT_EQ (g.ceilingReached, c.reached) << c.integrated << " " << c.truePeak;
    }
}

// Channels that differ, the louder one first and then second: every figure of a take is over both.
TEST (TakeFigures, TakeEveryChannelWhicheverIsLouder)
{
    constexpr double rate = 48000.0;
    const double loud = std::pow (10.0, -6.0 / 20.0), soft = std::pow (10.0, -26.0 / 20.0);

    for (const auto louderFirst : { true, false })
    {
        auto take = sine (2, rate, 5.0, 1000.0, 0.0);
        take.applyGain (louderFirst ? 0 : 1, 0, take.getNumSamples(), (float) loud);
        take.applyGain (louderFirst ? 1 : 0, 0, take.getNumSamples(), (float) soft);

        LoudnessMeter meter (2, rate);
        meter.add (take);
        TakeAnalysis analysis (rate, take.getNumSamples(), false);
        analysis.add (take);

        // A 1 kHz sine of amplitude A on one channel reads 20 log10 A - 3.01 LUFS; channels add by power.
        EXPECT_NEAR (meter.integrated(), 10.0 * std::log10 (loud * loud + soft * soft) - 3.01, 0.1)
            << louderFirst;
        EXPECT_NEAR (meter.truePeak(), loud, 0.01 * loud) << louderFirst;
        EXPECT_NEAR (analysis.peak(), loud, 1.0e-3 * loud) << louderFirst;
        EXPECT_NEAR (analysis.rms(), std::sqrt ((loud * loud + soft * soft) / 4.0), 1.0e-3 * loud)
            << louderFirst;
    }
}

// Every stereo step of the delivery chain works on each channel as it would on that channel alone.
TEST (TakeShaping, KeepsEachChannelApart)
{
    constexpr int loop = 4800, crossfade = 960;
    juce::AudioBuffer<float> stereo (2, loop + crossfade);

    for (int i = 0; i < stereo.getNumSamples(); ++i)
    {
        stereo.setSample (0, i, (float) std::sin (0.01 * i));
        stereo.setSample (1, i, 0.5f * (float) std::cos (0.023 * i) + 0.25f);
    }

    const auto alone = [&] (int channel)
    {
        juce::AudioBuffer<float> mono (1, stereo.getNumSamples());
        mono.copyFrom (0, 0, stereo, channel, 0, stereo.getNumSamples());
        return mono;
    };

    using Step = std::function<juce::AudioBuffer<float> (const juce::AudioBuffer<float>&)>;
    const std::pair<const char*, Step> steps[] = {
        { "loop", [] (const auto& in) { return TakeShaping::makeSeamlessLoop (in, loop, crossfade); } },
        { "fades",
          [] (const auto& in)
          {
              auto out = in;
              TakeShaping::applyFades (out, 480, 1200);
              return out;
          } },
    };

    for (const auto& [name, step] : steps)
    {
        const auto both = step (stereo);
        ASSERT_EQ (both.getNumChannels(), 2) << name;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto one = step (alone (ch));

            for (int i = 0; i < one.getNumSamples(); ++i)
                ASSERT_EQ (both.getSample (ch, i), one.getSample (0, i))
                    << name << " channel " << ch << " sample " << i;
        }
    }
}

TEST (TakeShaping, CrossfadesTheOverlapIntoTheHeadWithEqualPower)
{
    // A head of ones under an overlap of zeros, and the other way round: the two curves, whose
    // squares add to one at every sample, the head's rising from silence and the overlap's falling to it.
    constexpr int loop = 100, crossfade = 20;
    const auto curveOf = [] (float head, float overlap)
    {
        juce::AudioBuffer<float> rendered (1, loop + crossfade + 5);

        for (int i = 0; i < rendered.getNumSamples(); ++i)
            rendered.setSample (0, i, i < loop ? head : overlap);

        return TakeShaping::makeSeamlessLoop (rendered, loop, crossfade);
    };
    const auto rising = curveOf (1.0f, 0.0f), falling = curveOf (0.0f, 1.0f);
    ASSERT_EQ (rising.getNumSamples(), loop);

    for (int n = 0; n < crossfade; ++n)
    {
        const auto a = rising.getSample (0, n), b = falling.getSample (0, n);
        EXPECT_NEAR (a * a + b * b, 1.0f, 1.0e-6f) << n;

        if (n > 0)
        {
            EXPECT_GT (a, rising.getSample (0, n - 1)) << n;
        }
    }

    EXPECT_LT (rising.getSample (0, 0), 0.1f);
    EXPECT_GT (rising.getSample (0, crossfade - 1), 0.99f);

    for (int n = crossfade; n < loop; ++n)
        ASSERT_EQ (rising.getSample (0, n), 1.0f) << "after the crossfade the take is the render itself";
}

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

TEST (TakeWriter, QuantisesWithOneStepOfTriangularDither)
{
    // floor (x * 2^(bits - 1) + r1 - r2 + 1/2), within the word's range.
    const struct
    {
        float sample;
        int bits;
        float r1, r2;
        int expected;
    } cases[] = {
        { 0.0f, 16, 0.5f, 0.5f, 0 },
        { 0.5f, 16, 0.5f, 0.5f, 16384 },
        { 0.5f, 24, 0.5f, 0.5f, 4194304 },
        { 1.0f, 16, 0.5f, 0.5f, 32767 },
        { -1.0f, 16, 0.5f, 0.5f, -32768 },
        { -2.0f, 24, 0.5f, 0.5f, -8388608 },
        { 0.0f, 16, 0.9f, 0.0f, 1 },
        { 0.0f, 16, 0.0f, 0.9f, -1 },
        { 3.0f / 32768.0f, 16, 0.25f, 0.5f, 3 },
        { 3.0f / 32768.0f, 16, 0.0f, 0.75f, 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TakeWriter::quantise (c.sample, c.bits, c.r1, c.r2), c.expected)
            << c.sample << " " << c.bits << " " << c.r1 << " " << c.r2;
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
        },
        files());
}

TEST (TakeProvenance, WalksChunksWithoutTrustingTheirSizes)
{
    const auto chunk =
        [] (const char* id, const juce::MemoryBlock& body, std::optional<juce::uint32> size = {})
    {
        juce::MemoryOutputStream out;
        out.write (id, 4);
        out.writeInt ((int) size.value_or ((juce::uint32) body.getSize()));
        out << body;

        if (body.getSize() % 2 == 1)
            out.writeByte (0);

        return out.getMemoryBlock();
    };
    const auto file = [] (std::initializer_list<juce::MemoryBlock> chunks)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (0);
        out.write ("WAVE", 4);

        for (const auto& c : chunks)
            out << c;

        return out.getMemoryBlock();
    };
    const auto bext = [] (const juce::String& history)
    {
        juce::MemoryBlock b (602, true);
        b.append (history.toRawUTF8(), history.getNumBytesAsUTF8());
        return b;
    };
    const auto find = [] (const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream in (bytes, false);
        return TakeProvenance::findCodingHistory (in);
    };

    const juce::MemoryBlock fmt (16, true);
    EXPECT_EQ (
        find (file ({ chunk ("fmt ", fmt), chunk ("bext", bext ("BLORBS_SEED=3\r\n")) })).value_or ("none"),
        "BLORBS_SEED=3\r\n");

    // As other tools write them: odd-sized chunks with their pad bytes, a LIST, a JUNK and chunks no
    // one knows, before and after the product's own.
    juce::MemoryOutputStream info;
    info.write ("INFOINAM", 8);
    info.writeInt (5);
    info.write ("Rain\0\0", 6);
    const auto withHistory = bext ("BLORBS_SEED=5\r\n");
    EXPECT_EQ (find (file ({ chunk ("JUNK", juce::MemoryBlock (27, true)), chunk ("fmt ", fmt),
                             chunk ("LIST", info.getMemoryBlock()),
                             chunk ("odd ", juce::MemoryBlock (1, true)), chunk ("bext", withHistory),
                             chunk ("iXML", juce::MemoryBlock ("<BWFXML/>", 9)), chunk ("data", fmt) }))
                   .value_or ("none"),
               "BLORBS_SEED=5\r\n");

    std::vector<juce::MemoryBlock> many (65, chunk ("JUNK", juce::MemoryBlock (2, true)));
    juce::MemoryOutputStream tooMany;
    tooMany.write ("RIFF\0\0\0\0WAVE", 12);

    for (const auto& c : many)
        tooMany << c;

    tooMany << chunk ("bext", bext ("BLORBS_SEED=3"));

    const juce::MemoryBlock refused[] = {
        file ({ chunk ("bext", bext ("x"), 0xfffffff0u) }),       // a size past the file's end
        file ({ chunk ("bext", juce::MemoryBlock (100, true)) }), // shorter than its fixed fields
        file ({ chunk ("JUNK", fmt, 0x7ffffff0u), chunk ("bext", bext ("x")) }), // a skip past the end
        file ({ chunk ("data", fmt), chunk ("bext", bext ("x")) }), // nothing is looked for past the audio
        tooMany.getMemoryBlock(),                                   // more chunks than a take has
        juce::MemoryBlock ("RIFX\0\0\0\0WAVE", 12),
        juce::MemoryBlock(),
    };

    for (size_t i = 0; i < std::size (refused); ++i)
        EXPECT_FALSE (find (refused[i]).has_value()) << "case " << i;

    // A history that is not UTF-8 is none: a lead byte before ASCII (which one version of the
    // framework lets through, and whose strings then run past their buffers), a surrogate, an overlong form.
    for (const char* history :
         { "BLORBS_SEED=3\xe2\x82(\r\n", "BLORBS_SEED=\xed\xa0\x80", "BLORBS_\xc0\xafSEED=3" })
    {
        juce::MemoryBlock b (602, true);
        b.append (history, std::strlen (history));
        EXPECT_FALSE (find (file ({ chunk ("bext", b) })).has_value()) << history;
    }

    const struct
    {
        juce::StringArray comments;
        const char* message;
    } bad[] = {
        { { "BLORBS_VERSION=1.0.0", "BLORBS_SEED=1", "BLORBS_ARGUMENTS=--seed 1" },
          "carries no Blorbs provenance" },
        { { "BLORBS_VERSION=1.0.0", "BLORBS_SEED=1a", "BLORBS_ARGUMENTS=--seed 1", "BLORBS_STATE=QUJD" },
          "bad seed" },
        { { "BLORBS_VERSION=1.0.0", "BLORBS_SEED=12345678901234567890123", "BLORBS_ARGUMENTS=--seed 1",
            "BLORBS_STATE=QUJD" },
          "bad seed" },
    };

    for (const auto& b : bad)
    {
        try
        {
            TakeProvenance::fromComments (b.comments, "t.wav");
            ADD_FAILURE() << b.message;
        }
        catch (const RenderError& e)
        {
            EXPECT_TRUE (e.message.contains (b.message)) << e.message;
            EXPECT_EQ (e.exitCode, RenderError::badInput);
        }
    }
}

// A take as a library tool writes it (libsndfile: the coding history in its bext, a title and a
// comment in a LIST, a sampler chunk, an odd-sized history): its provenance is still found.
TEST (TakeProvenance, FoundInATakeLibsndfileWrote)
{
    juce::TemporaryFile temp (".wav");
    const auto path = temp.getFile().getFullPathName();
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    auto* file = sf_open (path.toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (file, nullptr) << sf_strerror (nullptr);

    const char history[] =
        "BLORBS_VERSION=1.0.0\r\nBLORBS_SEED=5\r\nBLORBS_ARGUMENTS=--seed 5\r\nBLORBS_STATE=QUJD\r\n";
    SF_BROADCAST_INFO bext {};
    std::memcpy (bext.coding_history, history, sizeof (history) - 1);
    bext.coding_history_size = (unsigned) (sizeof (history) - 1);
    EXPECT_EQ (sf_command (file, SFC_SET_BROADCAST_INFO, &bext, sizeof (bext)), SF_TRUE);
    sf_set_string (file, SF_STR_TITLE, "Rain");
    sf_set_string (file, SF_STR_COMMENT, "odd");
    SF_INSTRUMENT instrument {};
    instrument.basenote = 60;
    instrument.loop_count = 1;
    instrument.loops[0] = { SF_LOOP_FORWARD, 0, 480, 0 };
    sf_command (file, SFC_SET_INSTRUMENT, &instrument, sizeof (instrument));

    std::vector<float> frames (2 * 480, 0.25f);
    EXPECT_EQ (sf_writef_float (file, frames.data(), 480), 480);
    sf_close (file);

    // The library adds a line of its own to the history, as BWF tools do; the take's lines stay.
    juce::FileInputStream in (temp.getFile());
    const auto found = TakeProvenance::findCodingHistory (in).value_or ("none");
    EXPECT_TRUE (found.startsWith (history)) << found;
    EXPECT_TRUE (found.contains ("T=libsndfile")) << found;

    juce::StringArray lines;
    lines.addTokens (found, "\r\n", "");
    EXPECT_EQ (TakeProvenance::fromComments (lines, "t.wav").seed, 5);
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
