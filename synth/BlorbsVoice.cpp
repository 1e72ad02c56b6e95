#include "BlorbsVoice.h"

#include "BlorbsSound.h"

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

void BlorbsVoice::spawnBubble (const VoiceSnapshot& snapshot, float sr) noexcept
{
    bubbles.spawn (snapshot.bubble, snapshot.scheduler.maxBlorbs, sr, random);
}

void BlorbsVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! noteHeld && ! bubbles.anyActive() && ! volEnvelope.isActive())
    {
        clearCurrentNote();
        return;
    }

    const auto snapshot = parameters.readSnapshot();
    const auto sr = (float) sampleRate;
    const auto maxAge = sampleRate * BubbleRender::longestLifeSeconds;
    const auto spawn = [this, &snapshot, sr] { spawnBubble (snapshot, sr); };

    const auto numChannels = outputBuffer.getNumChannels();
    auto* left = numChannels > 0 ? outputBuffer.getWritePointer (0) + startSample : nullptr;
    auto* right = numChannels > 1 ? outputBuffer.getWritePointer (1) + startSample : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = modEnvelope.getNextSample();
        const auto v = volEnvelope.getNextSample();

        if (noteHeld || volEnvelope.isActive())
            scheduler.primaryStep (m, snapshot.scheduler, sr, sampleRate, random, spawn);

        scheduler.secondaryStep (spawn);

        const auto y = output.process (bubbles.renderSample (sr, maxAge), velocity, snapshot.masterVol, v);

        if (left != nullptr)
            left[i] += y.left;

        if (right != nullptr)
            right[i] += y.right;
    }
}
