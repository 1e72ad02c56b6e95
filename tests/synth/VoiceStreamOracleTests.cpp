#include "DirectVoice.h"
#include "ProcessorHarness.h"
#include "Scenarios.h"
#include "synth/VoiceStream.h"

#include <hwy/targets.h>

#include <cstring>

#include <gtest/gtest.h>

namespace
{
struct SpawnEvent
{
    int slot;
    long long sample;
    BubbleSlot bubble;

    bool operator== (const SpawnEvent& o) const
    {
        const auto& a = bubble;
        const auto& b = o.bubble;
        return slot == o.slot && sample == o.sample && a.amplitude == b.amplitude && a.decay == b.decay
               && a.phase == b.phase && a.frequencyStep == b.frequencyStep && a.frequency == b.frequency
               && a.pan == b.pan && a.age == b.age && a.active == b.active;
    }
};

void recordSpawn (void* context, int slot, long long sample, const BubbleSlot& bubble)
{
    static_cast<std::vector<SpawnEvent>*> (context)->push_back ({ slot, sample, bubble });
}

using Settings = ParameterSettings;

const auto densest = []
{
    auto settings = densestSettings;
    settings.push_back ({ "volRelease", 0.5f });
    return settings;
}();

const Settings tinyGlide { { "radius", 0.00015f }, { "radiusBW", 0.6f }, { "pitchRise", 1.0f },
                           { "depth", 1.0f },      { "depthBW", 1.0f },  { "rate", 0.01f },
                           { "maxBlorbs", 128.0f } };

const Settings modulated { { "modAmount", 1.0f },
                           { "rate", 0.05f },
                           { "modDecay", 0.3f },
                           { "modSustain", 0.2f } };

// Bubbles at the 20 kHz top that never glide down to half the rate.
const Settings tinySteady { { "radius", 0.00015f },
                            { "radiusBW", 0.0f },
                            { "pitchRise", 0.0f },
                            { "rate", 0.01f },
                            { "maxBlorbs", 128.0f } };

const Settings singleBubble { { "maxBlorbs", 1.0f }, { "rate", 0.004f }, { "radius", 0.01f } };

struct Case
{
    const char* name;
    Settings settings;
    double sampleRate;
    int blockSize;
    int channels;
    double seconds;
    double restartAt = 0.0; // where in the take the note starts again over its own bubbles, if anywhere
};

const Case cases[] = {
    { "default", {}, 44100.0, 512, 2, 8.0 },
    { "densest", densest, 44100.0, 4096, 2, 6.0 },
    { "densest at 96 kHz", densest, 96000.0, 31, 2, 4.0 },
    { "tiny radius, fast glide", tinyGlide, 96000.0, 31, 2, 6.0 },
    { "maxBlorbs 1", singleBubble, 44100.0, 1, 2, 4.0 },
    { "mono", {}, 96000.0, 512, 1, 8.0 },
    { "modulated rate", modulated, 48000.0, 512, 2, 6.0 },
    { "densest, restarted while sounding", densest, 44100.0, 512, 2, 4.0, 0.3 },
    // Below 20 kHz a bubble can sound above the sample rate: its phase turns more than once a sample.
    { "tiny radius at 8 kHz", tinyGlide, 8000.0, 512, 2, 6.0 },
    { "20 kHz bubbles at 8 kHz", tinySteady, 8000.0, 512, 2, 4.0 },
    { "densest at 16 kHz", densest, 16000.0, 256, 2, 4.0 },
};

juce::ADSR::Parameters frameworkEnvelope (const Envelope::Parameters& p)
{
    return { p.attack, p.decay, p.sustain, p.release };
}

// The voice's stream and the oracle, side by side on the same plain settings, with the same seed and
// the same calls: no processor and no parameter tree.
struct Comparison
{
    explicit Comparison (const Case& c, bool libraryMaths = false)
        : values (plainValues (c.settings))
        , snapshot (VoiceParameters::snapshotOf (values))
        , modEnvelope (VoiceParameters::modEnvelopeOf (values))
        , volEnvelope (VoiceParameters::volEnvelopeOf (values))
        , oracleMod (frameworkEnvelope (modEnvelope))
        , oracleVol (frameworkEnvelope (volEnvelope))
    {
        if (libraryMaths)
            oracle.useLibraryMaths();

        voice.setSampleRate (c.sampleRate);
        oracle.setSampleRate (c.sampleRate);
        voice.setSeed (2024);
        oracle.setRandomSeed (2024);
        voice.setSpawnObserver ({ recordSpawn, &voiceEvents });
        oracle.bubbles.setSpawnObserver ({ recordSpawn, &oracleEvents });

        const auto total = (int) (c.seconds * c.sampleRate);
        voiceOut.setSize (c.channels, total);
        oracleOut.setSize (c.channels, total);
        voiceOut.clear();
        oracleOut.clear();

        voice.noteOn (0.8f, modEnvelope, volEnvelope);
        oracle.startNote (0.8f, oracleMod, oracleVol);

        const auto restart = (int) (c.restartAt * total);

        for (int start = 0; start < total; start += c.blockSize)
        {
            // A new note on the same voice clears its pool: the next bubbles start in cleared lanes.
            if (restart > 0 && start <= restart && start + c.blockSize > restart)
            {
                voice.noteOn (0.8f, modEnvelope, volEnvelope);
                oracle.startNote (0.8f, oracleMod, oracleVol);
            }

            if (start <= total * 6 / 10 && start + c.blockSize > total * 6 / 10)
            {
                voice.noteOff (true);
                oracle.stopNote (true);
            }

            const auto n = std::min (c.blockSize, total - start);
            // As the framework's voice has it: a stream that has stopped sounding renders nothing.
            if (voice.isSounding())
                voice.render (voiceOut.getWritePointer (0) + start,
                              c.channels > 1 ? voiceOut.getWritePointer (1) + start : nullptr, n, snapshot);

            oracle.render (oracleOut, start, n, snapshot);
        }
    }

    // The largest difference between the voice's and the oracle's output, over every channel.
    float largestDifference() const
    {
        auto worst = 0.0f;

        for (int ch = 0; ch < oracleOut.getNumChannels(); ++ch)
            for (int i = 0; i < oracleOut.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (voiceOut.getSample (ch, i) - oracleOut.getSample (ch, i)));

        return worst;
    }

    VoiceParameters::Values values;
    VoiceSnapshot snapshot;
    Envelope::Parameters modEnvelope, volEnvelope;
    juce::ADSR::Parameters oracleMod, oracleVol; // the framework's envelope runs the oracle's voice
    VoiceStream voice;
    DirectVoice oracle;
    std::vector<SpawnEvent> voiceEvents, oracleEvents;
    juce::AudioBuffer<float> voiceOut, oracleOut;
};
} // namespace

TEST (Engine, MatchesTheStraightforwardVoiceEventForEventAndSampleForSample)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Comparison run (c);

        ASSERT_GT (run.oracleEvents.size(), 20u);
        ASSERT_EQ (run.voiceEvents.size(), run.oracleEvents.size());

        for (size_t i = 0; i < run.oracleEvents.size(); ++i)
            ASSERT_TRUE (run.voiceEvents[i] == run.oracleEvents[i])
                << "event " << i << ": slot " << run.voiceEvents[i].slot << " at "
                << run.voiceEvents[i].sample << ", oracle slot " << run.oracleEvents[i].slot << " at "
                << run.oracleEvents[i].sample;

        const auto peak = run.oracleOut.getMagnitude (0, run.oracleOut.getNumSamples());
        ASSERT_GT (peak, 0.0f);
        const auto worst = run.largestDifference();

        EXPECT_LE (worst, 1e-5f * peak) << "peak " << peak;
    }
}

TEST (Engine, SoundsAsWithTheLibrarysLogarithmAndCosineWithinAHundredThousandthOfItsPeak)
{
    // The engine's own logarithm and cosine against the C library's, which the Gaussians were drawn
    // with before: the same events at the same samples, in the same slots, and the same sound.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Comparison run (c, true);

        ASSERT_EQ (run.voiceEvents.size(), run.oracleEvents.size());

        for (size_t i = 0; i < run.oracleEvents.size(); ++i)
        {
            ASSERT_EQ (run.voiceEvents[i].sample, run.oracleEvents[i].sample) << "event " << i;
            ASSERT_EQ (run.voiceEvents[i].slot, run.oracleEvents[i].slot) << "event " << i;
        }

        const auto peak = run.oracleOut.getMagnitude (0, run.oracleOut.getNumSamples());
        const auto worst = run.largestDifference();

        EXPECT_LE (worst, 1e-5f * peak) << "peak " << peak;
        std::cout << c.name << ": " << run.oracleEvents.size() << " events, largest difference "
                  << worst / peak << " of the peak" << std::endl;
    }
}

TEST (Engine, SineStaysWithinAMillionthOnEveryInstructionSet)
{
    // One bubble panned hard left at full level: the left sum is the render's sine of the phase.
    const auto rate = 44100.0f;
    const auto frequency = 1234.5677f;
    constexpr int samples = 200000;

    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        SCOPED_TRACE (BubbleLanes::targetName());

        BubblePool pool;
        BubbleSlot b;
        b.amplitude = 1.0f;
        b.decay = 1.0f;
        b.frequency = frequency;
        b.pan = 0.0f;
        b.age = BubbleLanes::fadeInSamples;
        b.active = true;
        pool.setSlot (0, b);

        std::vector<float> left (samples), right (samples);
        pool.render (left.data(), right.data(), samples, rate, rate);

        auto phase = 0.0f;
        auto worst = 0.0;

        for (int i = 0; i < samples; ++i)
        {
            worst = std::max (worst, std::abs ((double) left[(size_t) i] - std::sin ((double) phase)));
            phase = phase + (frequency * SynthConstants::twoPi) / rate;

            while (phase >= SynthConstants::twoPi)
                phase -= SynthConstants::twoPi;
        }

        EXPECT_LE (worst, 1e-6);
        EXPECT_EQ (pool.slot (0).phase, phase) << "phase advances exactly";
    }

    hwy::SetSupportedTargetsForTest (0);
}

// The same settings, seed and notes give the same bits whichever instruction set the lanes run on:
// the densest stream (a thousand bubbles over eight notes), every compiled target forced in turn.
TEST (Engine, EveryInstructionSetRendersTheSameBits)
{
    const auto render = []
    {
        ProcessorHarness harness (48000.0);

        for (const auto& [id, value] : densestSettings)
            harness.set (id, value);

        for (int note = 60; note < 68; ++note)
            harness.noteOn (note, 0.5f + (float) (note - 60) / 16.0f);

        return harness.renderLong (48000, 480);
    };

    hwy::SetSupportedTargetsForTest (0);
    const auto reference = render();
    ASSERT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.01f);
    auto targets = 0;

    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        SCOPED_TRACE (BubbleLanes::targetName());
        const auto take = render();

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (take.getReadPointer (ch), reference.getReadPointer (ch),
                                    sizeof (float) * (size_t) take.getNumSamples()),
                       0)
                << "channel " << ch;

        ++targets;
    }

    hwy::SetSupportedTargetsForTest (0);
    EXPECT_GE (targets, 2) << "more than one instruction set compiled and supported here";
}
