// The first second of one voice's bubble events, worked out here from the instrument's formulas by a
// short computation of the test's own (its own random draws, scheduler and bubble arithmetic), and
// compared with what the stream starts: every event's sample, slot and values, at every sample rate.
#include "synth/VoiceParameters.h"
#include "synth/VoiceStream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Event
{
    long long sample;
    int slot;
    float frequency, amplitude, decay, frequencyStep, pan, phase;
};

// Every setting that shapes a bubble or its timing away from its default.
const std::vector<std::pair<const char*, float>> shaped {
    { "radius", 0.004f },   { "radiusBW", 0.5f },    { "depth", 0.7f },         { "depthBW", 0.5f },
    { "pitchRise", 0.75f }, { "rate", 0.03f },       { "rateBW", 0.6f },        { "brightness", 0.8f },
    { "width", 0.8f },      { "field", 0.6f },       { "secondaryProb", 0.7f }, { "secondaryDelay", 0.05f },
    { "ampScale", 150.0f }, { "phaseOffset", 0.3f }, { "maxBlorbs", 128.0f }
};

// One voice's events from note start, straight from the formulas: per sample a Gaussian jitter on the
// accumulator's advance of 1 / (rate * sr), an event each time it passes 1, a secondary one after a
// uniform delay up to secondaryDelay with probability secondaryProb, each bubble in the lowest free
// slot, a bubble free again once its amplitude, multiplied by its decay every sample, is below 1e-4.
std::vector<Event> workedOut (const VoiceParameters::Values& values, double sampleRate, juce::int64 seed,
                              int numSamples)
{
    const auto v = [&values] (const char* id) { return values[parameterIndex (id)]; };
    juce::Random random (seed);
    const auto sr = (float) sampleRate;
    const auto pi = 3.1415927f;

    const auto gaussian = [&random]
    {
        const auto u1 = std::max (random.nextFloat(), std::numeric_limits<float>::min());
        const auto u2 = random.nextFloat();
        return std::sqrt (-2.0f * std::log (u1)) * std::cos (6.2831855f * u2);
    };

    std::vector<Event> events;
    struct Sounding
    {
        float amplitude = 0.0f, decay = 0.0f; // amplitude 0: the slot is free
    };
    std::vector<Sounding> slots (128);
    auto phaseAccumulator = 0.0f;
    auto countdown = 0;
    long long now = 0;

    const auto spawn = [&]
    {
        const auto isFree = [] (const Sounding& b) { return b.amplitude == 0.0f; };
        const auto active = 128 - (int) std::count_if (slots.begin(), slots.end(), isFree);
        const auto slot = (int) (std::find_if (slots.begin(), slots.end(), isFree) - slots.begin());

        if (active >= (int) v ("maxBlorbs") || slot >= 128)
            return;

        Event e {};
        e.sample = now;
        e.slot = slot;
        const auto g1 = gaussian();
        auto r = std::pow (10.0f, (g1 * v ("radiusBW")) * 0.5f) * v ("radius");
        r = r < 0.00015f ? 0.00015f : std::min (r, 0.02f);
        const auto f0 = juce::jlimit (20.0f, 20000.0f, 3.0f / r);
        e.frequency = f0;
        const auto g2 = gaussian();
        const auto tilt = v ("brightness") - 0.5f;
        auto a = std::pow (10.0f, tilt + tilt) * (std::sqrt (r) * r);

        if (v ("field") > 0.01f)
            a = (1.0f - random.nextFloat() * v ("field")) * a;

        e.amplitude = a * v ("ampScale");
        const auto tau = (r + r) + 0.001f;
        e.decay = std::exp (-1.0f / (sr * tau));

        if (v ("pitchRise") > 0.01f)
        {
            const auto target =
                ((g2 * v ("depthBW")) * 0.3f + 1.0f) * (std::sqrt (2.0f) * v ("depth") + 1.0f) * f0;
            e.frequencyStep = (target - f0) / (std::max ((1.5f - v ("pitchRise")) * tau, 0.0005f) * sr);
        }

        e.pan = 0.5f;

        if (v ("width") >= 0.01f)
            e.pan =
                juce::jlimit (0.0f, 1.0f, (random.nextFloat() - 0.5f) * std::min (v ("width"), 1.0f) + 0.5f);

        const auto u = v ("phaseOffset") >= 0.999f ? random.nextFloat() : v ("phaseOffset");
        e.phase = (u + u) * pi;

        slots[(size_t) slot] = { e.amplitude, e.decay };
        events.push_back (e);
    };

    for (; now < numSamples; ++now)
    {
        const auto increment = (1.0f / std::max (v ("rate"), 0.004f)) / sr;
        phaseAccumulator += (gaussian() * v ("rateBW") * 0.5f + 1.0f) * increment;

        if (phaseAccumulator >= 1.0f)
        {
            phaseAccumulator -= 1.0f;
            spawn();

            if (v ("secondaryEvent") > 0.5f && v ("secondaryProb") > random.nextFloat())
                countdown = (int) ((double) (random.nextFloat() * v ("secondaryDelay")) * sampleRate);
        }

        if (countdown > 0 && --countdown == 0)
            spawn();

        // This sample's render: every sounding bubble decays, and ends below the threshold.
        for (auto& b : slots)
            if (b.amplitude != 0.0f && (b.amplitude *= b.decay) < 0.0001f)
                b.amplitude = 0.0f;
    }

    return events;
}

void recordSpawn (void* context, int slot, long long sample, const BubbleSlot& b)
{
    static_cast<std::vector<Event>*> (context)->push_back (
        { sample, slot, b.frequency, b.amplitude, b.decay, b.frequencyStep, b.pan, b.phase });
}
} // namespace

TEST (WorkedOutStream, EveryEventOfTheFirstSecondAtEveryRate)
{
    for (const auto rate : { 8000.0, 16000.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto values = VoiceParameters::defaults();

        for (const auto& [id, value] : shaped)
            values[parameterIndex (id)] = value;

        VoiceStream stream;
        std::vector<Event> events;
        stream.setSampleRate (rate);
        stream.setSeed (31);
        stream.setSpawnObserver ({ recordSpawn, &events });
        stream.noteOn (0.8f, VoiceParameters::modEnvelopeOf (values),
                       VoiceParameters::volEnvelopeOf (values));

        const auto total = (int) rate;
        std::vector<float> left (333), right (333);

        for (int done = 0; done < total; done += (int) left.size())
            stream.render (left.data(), right.data(), std::min ((int) left.size(), total - done),
                           VoiceParameters::snapshotOf (values));

        const auto expected = workedOut (values, rate, 31, total);
        ASSERT_GT (expected.size(), 40u);
        ASSERT_EQ (events.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& e = expected[i];
            const auto& a = events[i];
            EXPECT_EQ (a.sample, e.sample) << "event " << i;
            EXPECT_EQ (a.slot, e.slot) << "event " << i;
            EXPECT_FLOAT_EQ (a.frequency, e.frequency) << "event " << i;
            EXPECT_FLOAT_EQ (a.amplitude, e.amplitude) << "event " << i;
            EXPECT_FLOAT_EQ (a.decay, e.decay) << "event " << i;
            EXPECT_FLOAT_EQ (a.frequencyStep, e.frequencyStep) << "event " << i;
            EXPECT_FLOAT_EQ (a.pan, e.pan) << "event " << i;
            EXPECT_FLOAT_EQ (a.phase, e.phase) << "event " << i;
        }

        // The stream at this rate is what the settings ask for: about 1 / rate primary events a second,
        // secondary ones after 70 % of them, each within secondaryDelay of its primary.
        const auto primaries = 1.0 / 0.03;
        EXPECT_NEAR ((double) expected.size(), primaries * 1.7, primaries * 0.5);
    }
}
