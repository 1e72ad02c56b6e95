#include "VoiceStream.h"

VoiceStream::VoiceStream()
{
    modEnvelope.setSampleRate (sampleRate);
    volEnvelope.setSampleRate (sampleRate);
}

void VoiceStream::setSampleRate (double newRate) noexcept
{
    if (newRate <= 0.0)
        return;

    sampleRate = newRate;
    modEnvelope.setSampleRate (newRate);
    volEnvelope.setSampleRate (newRate);
}

void VoiceStream::noteOn (float newVelocity, const Envelope::Parameters& mod,
                          const Envelope::Parameters& vol) noexcept
{
    velocity = newVelocity;
    noteHeld = true;
    scheduler.spawnPhase = 0.0f;
    modEnvelope.noteOn (mod);
    volEnvelope.noteOn (vol);
    bubbles.clear();
}

void VoiceStream::noteOff (bool allowTailOff) noexcept
{
    noteHeld = false;
    modEnvelope.noteOff();
    volEnvelope.noteOff();

    if (! allowTailOff)
        bubbles.clear();
}

void VoiceStream::render (float* left, float* right, int numSamples, const VoiceSnapshot& snapshot) noexcept
{
    for (int done = 0; done < numSamples; done += chunkSize)
        renderChunk (left != nullptr ? left + done : nullptr, right != nullptr ? right + done : nullptr,
                     std::min (chunkSize, numSamples - done), snapshot);
}

int VoiceStream::fillEnvelopes (int numSamples) noexcept
{
    // Nothing the bubbles do reaches the envelopes. While the note is held or its release sounds,
    // every sample takes a primary step; once the release ends, none does.
    modEnvelope.fill (modLevels.data(), numSamples);

    if (noteHeld)
    {
        volEnvelope.fill (volumeLevels.data(), numSamples);
        return numSamples;
    }

    // The release ends on the sample whose step leaves the envelope idle.
    auto stepped = numSamples;

    for (int i = 0; i < numSamples; ++i)
    {
        volEnvelope.fill (volumeLevels.data() + i, 1);

        if (stepped == numSamples && ! volEnvelope.isActive())
            stepped = i;
    }

    return stepped;
}

float VoiceStream::increment (int sample, const SchedulerSettings& scheduling,
                              float steadyIncrement) const noexcept
{
    // Without modulation the mean advance is the same on every sample (m * 0 is 0).
    return scheduling.modAmount != 0.0f
               ? EventScheduler::meanIncrement (modLevels[(size_t) sample], scheduling, (float) sampleRate)
               : steadyIncrement;
}

int VoiceStream::likelyQuiet (int sample, const SchedulerSettings& scheduling,
                              float steadyIncrement) const noexcept
{
    // As far ahead as the next event is likely to be: the accumulator's distance to 1 over its mean
    // advance, with three deviations of its jitter to spare, and no further than a pending secondary.
    const auto expected = (1.0f - scheduler.spawnPhase) / increment (sample, scheduling, steadyIncrement);
    auto run = GaussianRun::longest;

    if (expected >= 0.0f && expected < (float) GaussianRun::longest)
        run = std::clamp ((int) (expected + 1.5f * scheduling.rateBW * std::sqrt (expected + 1.0f)) + 2,
                          shortestGaussianRun, GaussianRun::longest);

    return scheduler.secondaryCountdown > 0 ? std::min (run, scheduler.secondaryCountdown) : run;
}

void VoiceStream::renderChunk (float* left, float* right, int numSamples,
                               const VoiceSnapshot& snapshot) noexcept
{
    const auto sr = (float) sampleRate;
    const auto& scheduling = snapshot.scheduler;
    const auto steadyIncrement = EventScheduler::meanIncrement (0.0f, scheduling, sr);
    const auto stepped = fillEnvelopes (numSamples);
    UniformDraws draws (random);
    auto rendered = 0;

    // Before a bubble starts at sample i, every sounding bubble is rendered up to i, so the cap and
    // the free slot see exactly the bubbles that have ended by then.
    const auto startBubbleAt = [&] (int sample)
    {
        bubbles.render (leftSums.data() + rendered, rightSums.data() + rendered, sample - rendered, sr,
                        sampleRate);
        rendered = sample;
        bubbles.spawn (snapshot.bubble, scheduling.maxBlorbs, sr, draws);
    };

    for (int i = 0; i < stepped;)
    {
        const auto n = std::min (likelyQuiet (i, scheduling, steadyIncrement), stepped - i);
        gaussians.fill (draws, n);
        auto used = 0;
        auto eventDrew = false;

        while (used < n)
        {
            // Most samples start nothing: they pass in a tight loop, up to the one that does. Without
            // modulation every advance is the same number, so the loop carries no call.
            if (scheduling.modAmount == 0.0f)
                used += scheduler.quietRun (gaussians.data() + used, n - used, scheduling.rateBW,
                                            [steadyIncrement] (int) { return steadyIncrement; });
            else
                used += scheduler.quietRun (
                    gaussians.data() + used, n - used, scheduling.rateBW,
                    [&] (int k) { return increment (i + used + k, scheduling, steadyIncrement); });

            if (used == n)
                break;

            auto placed = false;
            const auto spawn = [&]
            {
                if (! placed)
                    gaussians.placeEventAt (draws, used);

                placed = true;
                startBubbleAt (i + used);
            };

            scheduler.primaryStepWith (gaussians[used], increment (i + used, scheduling, steadyIncrement),
                                       scheduling, sampleRate, draws, spawn);
            scheduler.secondaryStep (spawn);
            ++used;

            if (placed && gaussians.eventDrew (draws, used))
            {
                eventDrew = true;
                break;
            }
        }

        if (! eventDrew)
            gaussians.takePairs (draws, used);

        i += used;
    }

    for (int i = stepped; i < numSamples; ++i)
        scheduler.secondaryStep ([&] { startBubbleAt (i); });

    bubbles.render (leftSums.data() + rendered, rightSums.data() + rendered, numSamples - rendered, sr,
                    sampleRate);
    output.processRun (leftSums.data(), rightSums.data(), volumeLevels.data(), velocity, snapshot.masterVol,
                       left, right, numSamples);
}
