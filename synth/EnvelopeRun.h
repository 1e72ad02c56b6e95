#pragma once

#include "Envelope.h"

#include <algorithm>

// An envelope stepped over runs of samples. Once it has given its sustain level on two
// samples in a row with the note down, it is in its sustain stage, where each step repeats that
// level and changes nothing else: the run is filled with it, without stepping the envelope, until
// the note ends. Its attack and decay cannot give the sustain level twice running: the attack
// rises on every step, and the decay hands over to the sustain stage on the step that reaches it.
// Checked level for level against the framework's envelope in tests/synth/EnvelopeRunTests.cpp.
class EnvelopeRun
{
public:
    void setSampleRate (double rate) { envelope.setSampleRate (rate); }

    void noteOn (const Envelope::Parameters& parameters) noexcept
    {
        envelope.setParameters (parameters);
        envelope.noteOn();
        sustain = parameters.sustain;
        previous = -1.0f;
        noteDown = true;
        holding = false;
    }

    void noteOff() noexcept
    {
        envelope.noteOff();
        noteDown = holding = false;
    }

    void fill (float* levels, int numSamples) noexcept
    {
        auto i = 0;

        for (; i < numSamples && ! holding; ++i)
        {
            const auto level = envelope.getNextSample();
            levels[i] = level;
            holding = noteDown && level == sustain && previous == sustain;
            previous = level;
        }

        std::fill (levels + i, levels + numSamples, sustain);
    }

    bool isActive() const noexcept { return envelope.isActive(); }
    const Envelope& getEnvelope() const noexcept { return envelope; }

private:
    Envelope envelope;
    float sustain = 0.0f, previous = -1.0f;
    bool noteDown = false, holding = false;
};
