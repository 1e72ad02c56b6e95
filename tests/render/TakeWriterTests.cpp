// Dither and the loudness fields as the writer puts them in a file.
#include "DeliveryTarget.h"
#include "FloatWavFile.h"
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
        EXPECT_EQ (FloatWavFile::bextLoudness (c.figures), c.words) << c.figures.integrated;
}

TEST (TakeWriter, DatesItsTakesInUtc)
{
    const struct
    {
        juce::int64 seconds;
        const char *date, *time;
    } cases[] = {
        { 0, "1970-01-01", "00:00:00" },
        { 86399, "1970-01-01", "23:59:59" },
        { 951782400, "2000-02-29", "00:00:00" },
        { 1700000000, "2023-11-14", "22:13:20" },
        { 4107542399, "2100-02-28", "23:59:59" },
        { 4107542400, "2100-03-01", "00:00:00" },
        { 253402300799, "9999-12-31", "23:59:59" },
    };

    for (const auto& c : cases)
    {
        const auto [date, time] = TakeWriter::utcDateAndTime (c.seconds);
        EXPECT_EQ (date, c.date) << c.seconds;
        EXPECT_EQ (time, c.time) << c.seconds;
    }
}
