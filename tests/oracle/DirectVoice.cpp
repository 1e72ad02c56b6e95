#include "DirectVoice.h"

DirectVoice::DirectVoice (juce::AudioProcessorValueTreeState& tree)
    : parameters (tree)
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

void DirectVoice::startNote (float newVelocity)
{
    velocity = newVelocity;
    noteHeld = true;
    scheduler.spawnPhase = 0.0f;
    modEnvelope.setParameters (parameters.readModEnvelope());
    modEnvelope.noteOn();
    volEnvelope.setParameters (parameters.readVolEnvelope());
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

void DirectVoice::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! noteHeld && ! bubbles.anyActive() && ! volEnvelope.isActive())
        return;

    const auto snapshot = parameters.readSnapshot();
    const auto sr = (float) sampleRate;
    const auto maxAge = sampleRate * DirectBubbleRender::longestLifeSeconds;
    const auto spawn = [&] { bubbles.spawn (snapshot.bubble, snapshot.scheduler.maxBlorbs, sr, random); };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = modEnvelope.getNextSample();
        const auto v = volEnvelope.getNextSample();

        if (noteHeld || volEnvelope.isActive())
            scheduler.primaryStep (EventScheduler::meanIncrement (m, snapshot.scheduler, sr),
                                   snapshot.scheduler, sampleRate, random, spawn);

        scheduler.secondaryStep (spawn);

        const auto y = output.process (bubbles.renderSample (sr, maxAge), velocity, snapshot.masterVol, v);

        if (buffer.getNumChannels() > 0)
            buffer.addSample (0, startSample + i, y.left);

        if (buffer.getNumChannels() > 1)
            buffer.addSample (1, startSample + i, y.right);
    }
}
