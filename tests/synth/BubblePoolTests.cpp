#include "DirectBubbleRender.h"
#include "ScriptedDraws.h"
#include "synth/BubblePool.h"
#include "synth/StereoSample.h"

#include <hwy/targets.h>

#include <cstring>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
constexpr float sr = 44100.0f;

// Renders one bubble through the pool for `samples` samples; returns what it added to each channel.
StereoSample render (BubbleSlot& bubble, int samples = 1, float rate = sr)
{
    // Nothing outlives the call except what the slot holds, so rendering one sample a hundred
    // times continues the same bubble as rendering a hundred at once.
    BubblePool pool;
    pool.setSlot (5, bubble);
    std::vector<float> left ((size_t) samples), right ((size_t) samples);
    pool.render (left.data(), right.data(), samples, rate, (double) rate);
    bubble = pool.slot (5);
    // Only the last sample comes back, so a longer run serves to move the bubble on. At least one
    // sample is needed, as back() on an empty vector is undefined.
    return { left.back(), right.back() };
}

// One fixed-size bubble: no spread, no glide, centred, phase 0, no random attenuation.
BubbleSettings plainBubble()
{
    BubbleSettings s;
    s.radius = 0.005f;
    s.radiusBW = 0.0f;
    s.brightness = 0.5f;
    s.field = 0.0f;
    s.ampScale = 200.0f;
    s.pitchRise = 0.0f;
    s.width = 0.0f;
    s.phaseOffset = 0.0f;
    return s;
}

BubbleSlot initialised (const BubbleSettings& s, std::vector<float> script = {})
{
    BubbleSlot slot;
    // A script may be shorter than the draws taken. With the spreads at zero the Gaussians are
    // still drawn but change nothing.
    ScriptedDraws draws (std::move (script));
    BubbleInitialiser::initialise (slot, s, sr, draws);
    return slot;
}
} // namespace

TEST (Bubble, MedianBubbleNumbers)
{
    auto slot = initialised (plainBubble());
    // The frequency is 3 / radius: 3 / 0.005 = 600.
    EXPECT_NEAR (slot.frequency, 600.0f, 1e-3f);
    EXPECT_NEAR (slot.decay, 0.99794f, 1e-5f);
    EXPECT_NEAR (slot.amplitude, 200.0f * std::pow (0.005f, 1.5f), 1e-6f);
    // 0.005^1.5 is 0.00035355, and 200 times that is 0.0707. The check above holds the formula,
    // this one the number.
    EXPECT_NEAR (slot.amplitude, 0.0707f, 1e-4f);
    EXPECT_EQ (slot.frequencyStep, 0.0f);
    EXPECT_EQ (slot.pan, 0.5f);
    EXPECT_EQ (slot.phase, 0.0f);
    EXPECT_TRUE (slot.active);

    auto samples = 0;

    // Bounded by twice the expected length, so a bubble that never ends fails rather than hangs.
    while (slot.active && samples < 2 * 3180)
    {
        render (slot);
        ++samples;
    }

    // 0.0707 * 0.99794^3180 is about 0.0001, the level at which a bubble ends.
    EXPECT_NEAR (samples, 3180, 5);
}

TEST (Bubble, RadiusSticksAtItsLimits)
{
    // u1 = 1e-6 and u2 = 0 draw g = +5.26; u2 = 0.5 draws g = -5.26.
    const struct
    {
        float radius, radiusBW;
        // Holds u1 and u2 of the radius Gaussian: sqrt (-2 ln 1e-6) is 5.26, and cos (2 pi u2) is
        // 1 at 0 and -1 at 0.5. The first two rows sit on a limit; the last two push outwards from
        // it and must end up on it again.
        std::vector<float> script;
        float frequency;
    } cases[] = {
        { 0.02f, 0.0f, {}, 150.0f },
        { 0.00015f, 0.0f, {}, 20000.0f },
        { 0.02f, 1.0f, { 1e-6f, 0.0f }, 150.0f },
        { 0.00015f, 1.0f, { 1e-6f, 0.5f }, 20000.0f },
    };

    for (const auto& c : cases)
    {
        auto s = plainBubble();
        s.radius = c.radius;
        s.radiusBW = c.radiusBW;
        EXPECT_NEAR (initialised (s, c.script).frequency, c.frequency, c.frequency * 1e-6f) << c.radius;
    }
}

TEST (Bubble, DrawsPerInitialisation)
{
    const struct
    {
        // The two Gaussians take four draws whatever the settings, and each option adds one when
        // on. The last two rows bracket the switching points: field is on above 0.01, width from
        // 0.01 and phaseOffset from 0.999.
        float field, width, phaseOffset;
        std::size_t draws;
    } cases[] = {
        { 0.0f, 0.0f, 0.0f, 4 },       { 0.5f, 0.0f, 0.0f, 5 }, { 0.0f, 0.5f, 0.0f, 5 },
        { 0.0f, 0.0f, 0.999f, 5 },     { 0.5f, 1.5f, 1.0f, 7 }, { 0.01f, 0.009f, 0.998f, 4 },
        { 0.0101f, 0.01f, 0.999f, 7 },
    };

    for (const auto& c : cases)
    {
        auto s = plainBubble();
        s.field = c.field;
        s.width = c.width;
        s.phaseOffset = c.phaseOffset;
        ScriptedDraws draws;
        BubbleSlot slot;
        BubbleInitialiser::initialise (slot, s, sr, draws);
        // Bubbles share one stream of draws, so a draw more or less here would change every later
        // bubble of the same seed.
        EXPECT_EQ (draws.count, c.draws) << c.field << " " << c.width << " " << c.phaseOffset;
    }
}

TEST (Bubble, GaussianStaysFiniteOnAZeroDraw)
{
    ScriptedDraws draws ({ 0.0f, 0.0f });
    const auto g = nextGaussian (draws);
    EXPECT_TRUE (std::isfinite (g));
    // A zero draw is raised to the smallest normal float before the logarithm, which gives about
    // 13.2 instead of infinity.
    EXPECT_NEAR (g, std::sqrt (-2.0f * std::log (std::numeric_limits<float>::min())), 1e-4f);
    EXPECT_EQ (draws.count, 2u);

    // The same draw inside a bubble gives a finite, clamped bubble.
    auto s = plainBubble();
    s.radiusBW = 1.0f;
    // With u2 at 0.5 the Gaussian is about -13.2, which drives the radius onto its lower limit,
    // and so the pitch to 20000.
    const auto slot = initialised (s, { 0.0f, 0.5f });
    EXPECT_EQ (slot.frequency, 20000.0f);
    EXPECT_TRUE (std::isfinite (slot.amplitude));
}

TEST (Bubble, FadeInOverTheFirst24Samples)
{
    auto s = plainBubble();
    // At phase 0 the first sample would be 0 without any fade, so the bubble starts elsewhere in
    // its cycle.
    s.phaseOffset = 0.25f;
    auto slot = initialised (s);

    for (int i = 0; i < 26; ++i)
    {
        // Worked out before the render, which moves the phase and the amplitude on. The cosine is
        // the gain of a centred pan, 0.7071.
        const auto expectedUnfaded = std::sin (slot.phase) * slot.amplitude * std::cos (0.5f * 1.5707964f);
        const auto out = render (slot);

        if (i == 0)
        {
            EXPECT_EQ (out.left, 0.0f);
        }
        else if (i == 23)
        {
            // The fade gain is age / 24, so it is 0 at age 0, 23/24 here and 1 from age 24 on.
            EXPECT_NEAR (out.left / expectedUnfaded, 23.0f / 24.0f, 1e-5f);
        }
        else if (i >= 24)
        {
            EXPECT_NEAR (out.left / expectedUnfaded, 1.0f, 1e-5f);
        }

        EXPECT_EQ (out.left, out.right) << "centred";
    }
}

TEST (Bubble, PitchRise)
{
    auto s = plainBubble();
    s.depth = 1.0f;
    s.depthBW = 0.0f;

    s.pitchRise = 0.01f;
    EXPECT_EQ (initialised (s).frequencyStep, 0.0f) << "off at 0.01";

    s.pitchRise = 0.5f;
    EXPECT_GT (initialised (s).frequencyStep, 0.0f);

    s.depth = 0.0f;
    EXPECT_EQ (initialised (s).frequencyStep, 0.0f) << "depth 0 and depthBW 0 rise nowhere";

    // A strongly negative second Gaussian puts the target below the start: the pitch holds.
    s.depthBW = 1.0f;
    // The first pair belongs to the radius, which has no spread here. The second pair gives -5.26
    // for the depth, and with it a falling step.
    auto falling = initialised (s, { 0.5f, 0.5f, 1e-6f, 0.5f });
    ASSERT_LT (falling.frequencyStep, 0.0f);
    const auto f0 = falling.frequency;

    render (falling, 100);
    EXPECT_EQ (falling.frequency, f0);

    // A tiny bubble with a fast rise glides up to half the sample rate and stays there.
    s.radius = 0.00015f;
    s.radiusBW = 0.0f;
    s.depth = 1.0f;
    s.depthBW = 0.0f;
    s.pitchRise = 1.0f;
    s.ampScale = 500.0f;
    s.brightness = 1.0f;
    auto gliding = initialised (s);

    render (gliding, 40);
    // A slot that had already ended could have stopped short of the limit, so it has to be alive
    // for the next check to mean anything.
    ASSERT_TRUE (gliding.active);
    EXPECT_EQ (gliding.frequency, sr * 0.5f);
}

TEST (Bubble, Panning)
{
    auto s = plainBubble();

    for (const auto width : { 0.0f, 0.0099f })
    {
        s.width = width;
        // The fifth draw is the pan's. Below a width of 0.01 it is not taken, so the 0 scripted
        // here must not pull the bubble to one side.
        auto slot = initialised (s, { 0.5f, 0.5f, 0.5f, 0.5f, 0.0f });
        EXPECT_EQ (slot.pan, 0.5f);
        slot.phase = 1.0f;
        // Past the 24-sample fade, so the output is the plain sine times amplitude and pan gain.
        slot.age = 100;
        const auto expected = std::sin (1.0f) * slot.amplitude;
        const auto out = render (slot);
        EXPECT_NEAR (out.left, 0.70710677f * expected, 1e-6f);
        EXPECT_EQ (out.left, out.right);
    }

    for (const auto u : { 0.0f, 0.1f, 0.73f, 0.9999f })
    {
        s.width = 1.5f;
        const auto wide = initialised (s, { 0.5f, 0.5f, 0.5f, 0.5f, u });
        s.width = 1.0f;
        const auto full = initialised (s, { 0.5f, 0.5f, 0.5f, 0.5f, u });
        // A width above 1 acts as 1, where the pan is the draw itself.
        EXPECT_EQ (wide.pan, full.pan);
        EXPECT_NEAR (full.pan, u, 1e-6f);
    }

    s.width = 0.5f;
    // The pan is 0.5 + (u - 0.5) * width, here 0.5 - 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ (initialised (s, { 0.5f, 0.5f, 0.5f, 0.5f, 0.0f }).pan, 0.25f);
}

TEST (Bubble, EndsBelowThresholdOrAfterTenSeconds)
{
    BubbleSlot loud;
    loud.amplitude = 1.0f;
    loud.decay = 1.0f;
    loud.active = true;

    render (loud, 1000, 100.0f);
    EXPECT_TRUE (loud.active);
    render (loud, 1, 100.0f);
    EXPECT_FALSE (loud.active) << "a life is capped at ten seconds";

    // The same for two that share their group, whose age a run may count in one step.
    BubblePool pair;
    BubbleSlot fresh;
    fresh.amplitude = 1.0f;
    fresh.decay = 1.0f;
    fresh.active = true;
    pair.setSlot (5, fresh);
    pair.setSlot (6, fresh);
    std::vector<float> left (1000), right (1000);
    pair.render (left.data(), right.data(), 1000, 100.0f, 100.0);
    EXPECT_TRUE (pair.slot (5).active && pair.slot (6).active);
    pair.render (left.data(), right.data(), 1, 100.0f, 100.0);
    EXPECT_FALSE (pair.slot (5).active || pair.slot (6).active) << "a life is capped at ten seconds";

    BubbleSlot quiet;
    quiet.amplitude = 0.00015f;
    quiet.decay = 0.5f;
    quiet.active = true;
    const auto out = render (quiet);
    EXPECT_FALSE (quiet.active) << "lives one silent sample";
    EXPECT_EQ (out.left, 0.0f);
}

TEST (BubblePool, SpawnTakesTheLowestFreeSlotUnderTheCap)
{
    BubblePool pool;
    const auto s = plainBubble();
    ScriptedDraws draws;

    for (int i = 0; i < 3; ++i)
        pool.spawn (s, 3, sr, draws);

    EXPECT_EQ (pool.countActive(), 3);
    const auto drawsAtCap = draws.count;
    pool.spawn (s, 3, sr, draws);
    EXPECT_EQ (pool.countActive(), 3);
    EXPECT_EQ (draws.count, drawsAtCap) << "a dropped event draws nothing";

    auto ended = pool.slot (1);
    ended.active = false;
    pool.setSlot (1, ended);
    // Two bubbles are active under a cap of 3, so this one is let in. It must fill the gap at slot
    // 1 rather than go on to slot 3.
    pool.spawn (s, 3, sr, draws);
    EXPECT_TRUE (pool.slot (1).active);
    EXPECT_FALSE (pool.slot (3).active);

    // More tries than there are slots, so the pool has to stop at its own size without writing
    // past it.
    for (int i = 0; i < 200; ++i)
        pool.spawn (s, 128, sr, draws);

    EXPECT_EQ (pool.countActive(), BubblePool::size);
    pool.clear();
    EXPECT_FALSE (pool.anyActive());
}

// Lanes born and ending inside a run, groups alone and in pairs, every share of the sixteen places,
// in runs of every length around the fade-in and the engine's runs of 64: each sample the direct
// form's sum (to the sum's rounding), and the same bits on every instruction set. The stack is left
// full of another pool's sums first, so a place the render forgets to start from 0 shows.
TEST (BubblePool, RunsOfAnyLengthSumWhatTheDirectFormSums)
{
    const auto rate = 48000.0f;
    const auto maxAge = (double) rate * BubbleLanes::longestLifeSeconds;
    // Many bubbles: slots 0-40 (three full groups and a part), 52, 69 and 100-101 alone in theirs.
    // Few, as ordinary playing has them: a bubble alone in its group and two that soon end.
    const auto slotsOf = [] (bool few)
    {
        std::vector<BubbleSlot> slots (BubblePool::size);

        for (int i = 0; i < BubblePool::size; ++i)
        {
            if (few ? i != 3 && i != 70 && i != 75 : i > 40 && i != 52 && i != 69 && i != 100 && i != 101)
                continue;

            auto& b = slots[(size_t) i];
            b.amplitude = 0.05f + 0.01f * (float) (i % 7);
            // Some end within a few dozen samples, among them every slot in places 8-15: later runs
            // leave those places to no group where a vector holds fewer than sixteen lanes.
            b.decay = i % 5 == 0 || i % 16 >= 8 ? 0.9f : 0.9995f;
            b.phase = 0.37f * (float) i;
            b.frequencyStep = i % 3 == 0 ? 0.5f : 0.0f;
            b.frequency = 200.0f + 53.0f * (float) i;
            b.pan = (float) (i % 11) / 10.0f;
            b.age = (i * 7) % 40; // a third still fading in
            b.active = true;
        }

        return slots;
    };

    const auto dirtyTheStack = []
    {
        BubblePool loud;

        for (int i = 0; i < BubblePool::size; ++i)
        {
            BubbleSlot b;
            b.amplitude = 1.0e6f;
            b.decay = 1.0f;
            b.phase = 1.0f;
            b.frequency = 100.0f;
            b.age = 100;
            b.active = true;
            loud.setSlot (i, b);
        }

        std::vector<float> l (512), r (512);
        loud.render (l.data(), r.data(), 512, 48000.0f, 48000.0);
    };

    hwy::SetSupportedTargetsForTest (0);
    const auto targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_GE (targets.size(), 2u);

    for (const auto few : { false, true })
        for (const auto length : { 1, 7, 23, 24, 25, 40, 63, 64, 65, 100, 512 })
        {
            SCOPED_TRACE ((few ? "few bubbles, runs of " : "many bubbles, runs of ")
                          + std::to_string (length));
            const auto slots = slotsOf (few);
            std::vector<float> reference;

            for (const auto target : targets)
            {
                hwy::SetSupportedTargetsForTest (target);
                SCOPED_TRACE (BubbleLanes::targetName());
                BubblePool pool;
                auto direct = slots;

                for (int i = 0; i < BubblePool::size; ++i)
                    pool.setSlot (i, slots[(size_t) i]);

                std::vector<float> take;

                for (int done = 0; done < 600; done += length)
                {
                    std::vector<float> l ((size_t) length), r ((size_t) length);
                    dirtyTheStack();
                    pool.render (l.data(), r.data(), length, rate, maxAge);

                    for (int k = 0; k < length; ++k)
                    {
                        auto dl = 0.0f, dr = 0.0f, scale = 0.0f;

                        for (auto& b : direct)
                        {
                            if (! b.active)
                                continue;

                            scale += b.amplitude;
                            const auto out = DirectBubbleRender::renderSample (b, rate, maxAge);
                            dl += out.left;
                            dr += out.right;
                        }

                        ASSERT_NEAR (l[(size_t) k], dl, 1.0e-5f * scale + 1.0e-7f) << "sample " << done + k;
                        ASSERT_NEAR (r[(size_t) k], dr, 1.0e-5f * scale + 1.0e-7f) << "sample " << done + k;
                        take.push_back (l[(size_t) k]);
                        take.push_back (r[(size_t) k]);
                    }
                }

                for (int i = 0; i < BubblePool::size; ++i)
                    ASSERT_EQ (pool.slot (i).active, direct[(size_t) i].active) << "slot " << i;

                if (reference.empty())
                    reference = take;
                else
                    ASSERT_EQ (std::memcmp (take.data(), reference.data(), sizeof (float) * take.size()), 0);
            }
        }

    hwy::SetSupportedTargetsForTest (0);
}
