#include "BlorbsVoice.h"

#include "BlorbsSound.h"
#include "GaussianLanes.h"
#include "UniformDraws.h"

BlorbsVoice::BlorbsVoice (juce::AudioProcessorValueTreeState& tree)
    : parameters (tree)
{
    modEnvelope.setSampleRate (sampleRate);
    volEnvelope.setSampleRate (sampleRate);
}

BlorbsVoice::~BlorbsVoice() = default;

bool BlorbsVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<BlorbsSound*> (sound) != nullptr;
}

void BlorbsVoice::startNote (int, float newVelocity, juce::SynthesiserSound*, int)
{
    velocity = newVelocity;
    noteHeld = true;
    scheduler.spawnPhase = 0.0f;

    // No envelope reset: the attack starts from wherever the envelope stands.
    modEnvelope.noteOn (parameters.readModEnvelope());
    volEnvelope.noteOn (parameters.readVolEnvelope());

    bubbles.clear();
}

void BlorbsVoice::stopNote (float, bool allowTailOff)
{
    noteHeld = false;
    modEnvelope.noteOff();
    volEnvelope.noteOff();

    if (! allowTailOff)
    {
        bubbles.clear();
        clearCurrentNote();
    }
}

void BlorbsVoice::pitchWheelMoved (int) {}

void BlorbsVoice::controllerMoved (int, int) {}

void BlorbsVoice::setCurrentPlaybackSampleRate (double newRate)
{
    if (newRate <= 0.0)
        return;

    sampleRate = newRate;
    modEnvelope.setSampleRate (newRate);
    volEnvelope.setSampleRate (newRate);
}

void BlorbsVoice::setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

void BlorbsVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! noteHeld && ! bubbles.anyActive() && ! volEnvelope.isActive())
    {
        clearCurrentNote();
        return;
    }

    const auto snapshot = parameters.readSnapshot();
    const auto numChannels = outputBuffer.getNumChannels();
    auto* left = numChannels > 0 ? outputBuffer.getWritePointer (0) + startSample : nullptr;
    auto* right = numChannels > 1 ? outputBuffer.getWritePointer (1) + startSample : nullptr;

    for (int done = 0; done < numSamples; done += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - done);
        renderChunk (left != nullptr ? left + done : nullptr, right != nullptr ? right + done : nullptr, n,
                     snapshot);
    }
}

void BlorbsVoice::renderChunk (float* left, float* right, int numSamples,
                               const VoiceSnapshot& snapshot) noexcept
{
    const auto sr = (float) sampleRate;
    auto rendered = 0;
    UniformDraws draws (random);

    // Both envelopes run first: nothing the bubbles do reaches them. While the note is held or its
    // release sounds, every sample takes a primary step; once the release ends, none does.
    modEnvelope.fill (modLevels.data(), numSamples);
    auto stepped = numSamples;

    if (noteHeld)
    {
        volEnvelope.fill (volumeLevels.data(), numSamples);
    }
    else
    {
        // The release ends on the sample whose step leaves the envelope idle.
        for (int i = 0; i < numSamples; ++i)
        {
            volEnvelope.fill (volumeLevels.data() + i, 1);

            if (stepped == numSamples && ! volEnvelope.isActive())
                stepped = i;
        }
    }

    // Before a bubble starts at sample i, every sounding bubble is rendered up to i, so the cap and
    // the free slot see exactly the bubbles that have ended by then.
    const auto renderUpTo = [&] (int end)
    {
        bubbles.render (leftSums.data() + rendered, rightSums.data() + rendered, end - rendered, sr,
                        sampleRate);
        rendered = end;
    };

    // Without modulation the mean advance is the same on every sample (m * 0 is 0): work it out once.
    const auto& scheduling = snapshot.scheduler;
    const auto modulated = scheduling.modAmount != 0.0f;
    const auto steadyIncrement = EventScheduler::meanIncrement (0.0f, scheduling, sr);

    // As far ahead as the next event is likely to be: the accumulator's distance to 1 over its mean
    // advance, with three deviations of its jitter to spare, and no further than a pending secondary.
    const auto likelyQuiet = [&] (int sample)
    {
        const auto increment =
            modulated ? EventScheduler::meanIncrement (modLevels[(size_t) sample], scheduling, sr)
                      : steadyIncrement;
        const auto expected = (1.0f - scheduler.spawnPhase) / increment;
        auto run = gaussianRun;

        if (expected >= 0.0f && expected < (float) gaussianRun)
            run = std::clamp ((int) (expected + 1.5f * scheduling.rateBW * std::sqrt (expected + 1.0f)) + 2,
                              shortestGaussianRun, gaussianRun);

        return scheduler.secondaryCountdown > 0 ? std::min (run, scheduler.secondaryCountdown) : run;
    };

    for (int i = 0; i < stepped;)
    {
        // A run of samples' Gaussians from the draws to come; the first event that takes draws of
        // its own makes the rest of them someone else's, and the next run starts after it.
        const auto n = std::min (likelyQuiet (i), stepped - i);
        const auto start = draws.getSeed();
        draws.drawPairsAhead (firstDraws.data(), secondDraws.data(), n);
        GaussianLanes::gaussians (firstDraws.data(), secondDraws.data(), gaussians.data(), n);
        auto used = 0;
        auto taken = false; // an event took draws of its own: the seed is where it left it

        while (used < n)
        {
            // Most samples start nothing: they pass in a tight loop, up to the one that does.
            used += scheduler.quietRun (gaussians.data() + used, n - used, scheduling.rateBW,
                                        [&] (int k)
                                        {
                                            return modulated ? EventScheduler::meanIncrement (
                                                       modLevels[(size_t) (i + used + k)], scheduling, sr)
                                                             : steadyIncrement;
                                        });

            if (used == n)
                break;

            const auto sample = i + used;
            auto placed = false;
            const auto spawn = [&]
            {
                if (! placed)
                {
                    draws.setSeed (UniformDraws::after (start, 2 * (used + 1)));
                    placed = true;
                }

                renderUpTo (sample);
                bubbles.spawn (snapshot.bubble, scheduling.maxBlorbs, sr, draws);
            };

            const auto increment =
                modulated ? EventScheduler::meanIncrement (modLevels[(size_t) sample], scheduling, sr)
                          : steadyIncrement;
            scheduler.primaryStepWith (gaussians[(size_t) used], increment, scheduling, sampleRate, draws,
                                       spawn);
            scheduler.secondaryStep (spawn);
            ++used;

            if (placed && draws.getSeed() != UniformDraws::after (start, 2 * used))
            {
                taken = true;
                break;
            }
        }

        if (! taken)
            draws.setSeed (UniformDraws::after (start, 2 * used));

        i += used;
    }

    for (int i = stepped; i < numSamples; ++i)
        scheduler.secondaryStep (
            [&]
            {
                renderUpTo (i);
                bubbles.spawn (snapshot.bubble, scheduling.maxBlorbs, sr, draws);
            });

    renderUpTo (numSamples);
    output.processRun (leftSums.data(), rightSums.data(), volumeLevels.data(), velocity, snapshot.masterVol,
                       left, right, numSamples);
}
