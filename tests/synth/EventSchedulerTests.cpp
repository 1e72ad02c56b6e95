/*
 * Steps the scheduler a sample at a time and checks when it asks for bubbles and how many random
 * numbers it uses. In each sample the primary step moves a phase on, spawns when the phase wraps
 * and may arm a countdown; the secondary step then counts that down and spawns at its end. The
 * order matters, since a countdown of 1 has to fire in the sample that armed it. Spawns are
 * callbacks that only record or count, so no bubble pool is needed.
 */
#include "ScriptedDraws.h"
#include "synth/EventScheduler.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
constexpr float sr = 44100.0f;

// Counts the draws a real generator hands out.
struct CountingRandom
{
    // The scheduler asks nothing of a generator but this call, so a counting one and a scripted
    // one can stand in for each other.
    float nextFloat() noexcept
    {
        ++count;
        return random.nextFloat();
    }

    juce::Random random { 42 };
    std::size_t count = 0;
};

struct Run
{
    std::vector<int> primaryAt, secondaryAt;
    std::size_t draws = 0;
};

// Steps a scheduler for `samples` with a constant modulation value; spawns only get recorded.
Run runScheduler (const SchedulerSettings& settings, int samples, float m = 0.0f)
{
    EventScheduler scheduler;
    CountingRandom draws;
    Run run;
    auto sample = 0;
    // Both callbacks hold the loop's counter by reference, so they note the sample being stepped
    // at the moment of the spawn.
    auto primary = [&] { run.primaryAt.push_back (sample); };
    auto secondary = [&] { run.secondaryAt.push_back (sample); };

    for (; sample < samples; ++sample)
    {
        scheduler.primaryStep (EventScheduler::meanIncrement (m, settings, sr), settings, (double) sr, draws,
                               primary);
        scheduler.secondaryStep (secondary);
    }

    run.draws = draws.count;
    return run;
}

SchedulerSettings withoutSecondary()
{
    SchedulerSettings s;
    s.secondaryEvent = false;
    return s;
}
} // namespace

TEST (Scheduler, RateIsTheMeanIntervalWithAFourMillisecondFloor)
{
    const struct
    {
        // Full modulation divides the interval by ten: 0.1 s becomes 0.01 s, or 100 a second. 0.02
        // s would become 0.002 s, which the floor holds at 0.004 s, or 250 a second. With
        // modAmount at 0 the value of m has no effect.
        float rate, modAmount, m, perSecond;
    } cases[] = {
        { 0.1f, 0.0f, 0.0f, 10.0f },    { 0.5f, 0.0f, 1.0f, 2.0f },    { 0.1f, 1.0f, 1.0f, 100.0f },
        { 0.002f, 0.0f, 0.0f, 250.0f }, { 0.02f, 1.0f, 1.0f, 250.0f }, { 0.004f, 0.0f, 0.0f, 250.0f },
    };

    for (const auto& c : cases)
    {
        auto s = withoutSecondary();
        s.rate = c.rate;
        s.modAmount = c.modAmount;
        // Full jitter, so the check also shows that jitter leaves the mean interval alone. A
        // minute of events averages it to within 5 percent.
        s.rateBW = 1.0f;
        constexpr int seconds = 60;
        const auto run = runScheduler (s, seconds * (int) sr, c.m);
        const auto perSecond = (float) run.primaryAt.size() / seconds;
        EXPECT_NEAR (perSecond, c.perSecond, c.perSecond * 0.05f) << c.rate << " " << c.modAmount;
        EXPECT_LE (perSecond, 251.0f);
        // A Gaussian costs two uniform draws, and it is drawn whether or not a bubble spawns.
        EXPECT_EQ (run.draws, (std::size_t) (2 * seconds * (int) sr))
            << "one Gaussian a sample, nothing more";
    }
}

TEST (Scheduler, NoJitterGivesAFixedInterval)
{
    auto s = withoutSecondary();
    s.rateBW = 0.0f;
    s.rate = 0.0123f;
    const auto run = runScheduler (s, 10 * (int) sr);
    // About 813 events are expected in ten seconds. Without this check, an empty run would leave
    // the gap limits at their starting values.
    ASSERT_GT (run.primaryAt.size(), 700u);

    auto shortest = std::numeric_limits<int>::max();
    auto longest = 0;

    for (size_t i = 1; i < run.primaryAt.size(); ++i)
    {
        const auto gap = run.primaryAt[i] - run.primaryAt[i - 1];
        shortest = std::min (shortest, gap);
        longest = std::max (longest, gap);
    }

    // 0.0123 s is 542.43 samples, so the gaps can only alternate between 542 and 543.
    EXPECT_LE (longest - shortest, 1);
    EXPECT_NEAR (shortest, 0.0123 * sr, 1.0);
}

TEST (Scheduler, SecondaryDrawsFollowTheProbability)
{
    constexpr int samples = 10 * 44100;

    const struct
    {
        bool on;
        float prob, delay;
        // Switched off, a primary costs no extra draw. Switched on, it costs one for the chance
        // and, if that succeeds, one for the delay, even where a longest delay of 0 means that
        // nothing can follow.
        int drawsPerPrimary;
        bool secondariesFollow;
    } cases[] = {
        { false, 1.0f, 0.08f, 0, false },
        { true, 0.0f, 0.08f, 1, false },
        { true, 1.0f, 0.08f, 2, true },
        { true, 1.0f, 0.0f, 2, false },
    };

    for (const auto& c : cases)
    {
        SchedulerSettings s;
        s.secondaryEvent = c.on;
        s.secondaryProb = c.prob;
        s.secondaryDelay = c.delay;
        const auto run = runScheduler (s, samples);
        const auto primaries = run.primaryAt.size();
        EXPECT_EQ (run.draws, (std::size_t) (2 * samples) + (std::size_t) c.drawsPerPrimary * primaries)
            << c.on << " " << c.prob << " " << c.delay;

        // A primary that arrives before the pending secondary is due replaces it, so somewhat
        // fewer secondaries than primaries sound.
        if (c.secondariesFollow)
            EXPECT_GT (run.secondaryAt.size(), primaries * 8 / 10) << "later ones replace pending ones";
        else
            EXPECT_TRUE (run.secondaryAt.empty());
    }
}

TEST (Scheduler, CountdownSemantics)
{
    SchedulerSettings s;
    s.rate = 1.0f;
    s.rateBW = 0.0f;
    s.secondaryProb = 1.0f;
    s.secondaryDelay = 0.1f;

    auto spawns = 0;
    auto spawn = [&spawns] { ++spawns; };

    // Armed with N, the secondary comes N - 1 samples after the primary: with N = 1 in the same sample.
    for (const auto& [u, n] : { std::pair { 1.5f / 4410.0f, 1 }, { 0.5f, 2205 } })
    {
        EventScheduler scheduler;
        // One step at a 1 s interval adds 1 / 44100, about 0.0000227, which carries this phase
        // past 1 and spawns at once.
        scheduler.spawnPhase = 0.99999f;
        // In order: two draws for the jitter, which rateBW 0 cancels, then the chance, where 0
        // passes, then the delay.
        ScriptedDraws draws ({ 0.5f, 0.25f, 0.0f, u });
        spawns = 0;
        scheduler.primaryStep (EventScheduler::meanIncrement (0.0f, s, sr), s, (double) sr, draws, spawn);
        EXPECT_EQ (scheduler.secondaryCountdown, n);
        // Belongs to the sample of the primary, so it already counts once.
        scheduler.secondaryStep (spawn);

        for (int i = 1; i < n; ++i)
        {
            EXPECT_EQ (spawns, 1) << i;
            scheduler.secondaryStep (spawn);
        }

        EXPECT_EQ (spawns, 2);
    }

    // A later secondary replaces a pending one; one that truncates to 0 samples cancels it.
    for (const auto& [u, countdown] : { std::pair { 0.001f, 4 }, { 0.0f, 0 } })
    {
        EventScheduler scheduler;
        scheduler.secondaryCountdown = 3000;
        scheduler.spawnPhase = 0.99999f;
        ScriptedDraws draws ({ 0.5f, 0.25f, 0.0f, u });
        scheduler.primaryStep (EventScheduler::meanIncrement (0.0f, s, sr), s, (double) sr, draws, spawn);
        EXPECT_EQ (scheduler.secondaryCountdown, countdown);
    }
}
