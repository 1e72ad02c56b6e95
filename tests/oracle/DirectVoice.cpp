#include "DirectVoice.h"

DirectVoice::DirectVoice()
{
    modEnvelope.setSampleRate (sampleRate);
    volEnvelope.setSampleRate (sampleRate);
}

void DirectVoice::setSampleRate (double newRate)
{
    sampleRate = newRate;
    modEnvelope.setSampleRate (newRate);
    volEnvelope.setSampleRate (newRate);
}

void DirectVoice::startNote (float newVelocity, const juce::ADSR::Parameters& mod,
                             const juce::ADSR::Parameters& vol)
{
    velocity = newVelocity;
    noteHeld = true;
    scheduler.spawnPhase = 0.0f;
    modEnvelope.setParameters (mod);
    modEnvelope.noteOn();
    volEnvelope.setParameters (vol);
    volEnvelope.noteOn();
    bubbles.clear();
}

void DirectVoice::stopNote (bool allowTailOff)
{
    noteHeld = false;
    modEnvelope.noteOff();
    volEnvelope.noteOff();

    if (! allowTailOff)
        bubbles.clear();
}

float nextGaussian (LibraryMathsDraws& draws) noexcept
{
    const auto u1 = std::max (draws.nextFloat(), std::numeric_limits<float>::min());
    const auto u2 = draws.nextFloat();
    return std::sqrt (-2.0f * std::log (u1)) * std::cos (SynthConstants::twoPi * u2);
}

void DirectVoice::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                          const VoiceSnapshot& snapshot)
{
    if (! noteHeld && ! bubbles.anyActive() && ! volEnvelope.isActive())
        return;

    if (libraryMaths)
    {
        LibraryMathsDraws draws { random };
        renderWith (draws, buffer, startSample, numSamples, snapshot);
    }
    else
    {
        renderWith (random, buffer, startSample, numSamples, snapshot);
    }
}

template <typename UniformSource>
void DirectVoice::renderWith (UniformSource& draws, juce::AudioBuffer<float>& buffer, int startSample,
                              int numSamples, const VoiceSnapshot& snapshot)
{
    const auto sr = (float) sampleRate;
    const auto maxAge = sampleRate * DirectBubbleRender::longestLifeSeconds;
    const auto spawn = [&] { bubbles.spawn (snapshot.bubble, snapshot.scheduler.maxBlorbs, sr, draws); };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = modEnvelope.getNextSample();
        const auto v = volEnvelope.getNextSample();

        if (noteHeld || volEnvelope.isActive())
            scheduler.primaryStep (EventScheduler::meanIncrement (m, snapshot.scheduler, sr),
                                   snapshot.scheduler, sampleRate, draws, spawn);

        scheduler.secondaryStep (spawn);

        const auto y = output.process (bubbles.renderSample (sr, maxAge), velocity, snapshot.masterVol, v);

        if (buffer.getNumChannels() > 0)
            buffer.addSample (0, startSample + i, y.left);

        if (buffer.getNumChannels() > 1)
            buffer.addSample (1, startSample + i, y.right);
    }
}
