#include "BlorbsVoice.h"

#include "BlorbsSound.h"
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
    modEnvelope.setParameters (parameters.readModEnvelope());
    modEnvelope.noteOn();
    volEnvelope.setParameters (parameters.readVolEnvelope());
    volEnvelope.noteOn();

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

    // The scheduler runs sample by sample; before a bubble starts at sample i, every sounding bubble
    // is rendered up to i, so the cap and the free slot see exactly the bubbles that have ended by then.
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

    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = modEnvelope.getNextSample();
        volumeLevels[(size_t) i] = volEnvelope.getNextSample();

        const auto spawn = [&, i]
        {
            renderUpTo (i);
            bubbles.spawn (snapshot.bubble, snapshot.scheduler.maxBlorbs, sr, draws);
        };

        if (noteHeld || volEnvelope.isActive())
            scheduler.primaryStep (modulated ? EventScheduler::meanIncrement (m, scheduling, sr)
                                             : steadyIncrement,
                                   scheduling, sampleRate, draws, spawn);

        scheduler.secondaryStep (spawn);
    }

    renderUpTo (numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto index = (size_t) i;
        const auto y = output.process ({ leftSums[index], rightSums[index] }, velocity, snapshot.masterVol,
                                       volumeLevels[index]);

        if (left != nullptr)
            left[i] += y.left;

        if (right != nullptr)
            right[i] += y.right;
    }
}
