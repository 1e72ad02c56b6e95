#pragma once

// An attack-decay-sustain-release envelope with linear stages, stepped a sample at a time: the
// framework's envelope (juce::ADSR) operation for operation, so a voice gives the plug-in's levels
// in any face, with or without the framework.
class Envelope
{
public:
    struct Parameters
    {
        float attack = 0.1f, decay = 0.1f, sustain = 1.0f, release = 0.1f; // seconds, level
    };

    Envelope() noexcept { recalculateRates(); }

    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    // The new rates apply at once; a stage whose rate becomes zero or less ends.
    void setParameters (const Parameters& newParameters) noexcept
    {
        parameters = newParameters;
        recalculateRates();
    }

    const Parameters& getParameters() const noexcept { return parameters; }
    bool isActive() const noexcept { return state != State::idle; }

    void reset() noexcept
    {
        envelopeVal = 0.0f;
        state = State::idle;
    }

    // The attack starts from the current level.
    void noteOn() noexcept
    {
        if (attackRate > 0.0f)
        {
            state = State::attack;
        }
        else if (decayRate > 0.0f)
        {
            envelopeVal = 1.0f;
            state = State::decay;
        }
        else
        {
            envelopeVal = parameters.sustain;
            state = State::sustain;
        }
    }

    // The release falls from the current level in the release time; without one, silence at once.
    void noteOff() noexcept
    {
        if (state == State::idle)
            return;

        if (parameters.release > 0.0f)
        {
            releaseRate = (float) (envelopeVal / (parameters.release * sampleRate));
            state = State::release;
        }
        else
        {
            reset();
        }
    }

    float getNextSample() noexcept
    {
        switch (state)
        {
            case State::idle:
                return 0.0f;

            case State::attack:
                envelopeVal += attackRate;

                if (envelopeVal >= 1.0f)
                {
                    envelopeVal = 1.0f;
                    goToNextState();
                }

                break;

            case State::decay:
                envelopeVal -= decayRate;

                if (envelopeVal <= parameters.sustain)
                {
                    envelopeVal = parameters.sustain;
                    goToNextState();
                }

                break;

            case State::sustain:
                envelopeVal = parameters.sustain;
                break;

            case State::release:
                envelopeVal -= releaseRate;

                if (envelopeVal <= 0.0f)
                    goToNextState();

                break;
        }

        return envelopeVal;
    }

private:
    enum class State
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    // Rates are worked out in double from the float settings and rounded once, as the framework does.
    static float rateOf (float distance, float seconds, double rate) noexcept
    {
        return seconds > 0.0f ? (float) (distance / (seconds * rate)) : -1.0f;
    }

    void recalculateRates() noexcept
    {
        attackRate = rateOf (1.0f, parameters.attack, sampleRate);
        decayRate = rateOf (1.0f - parameters.sustain, parameters.decay, sampleRate);
        releaseRate = rateOf (parameters.sustain, parameters.release, sampleRate);

        if ((state == State::attack && attackRate <= 0.0f)
            || (state == State::decay && (decayRate <= 0.0f || envelopeVal <= parameters.sustain))
            || (state == State::release && releaseRate <= 0.0f))
            goToNextState();
    }

    void goToNextState() noexcept
    {
        if (state == State::attack)
            state = decayRate > 0.0f ? State::decay : State::sustain;
        else if (state == State::decay)
            state = State::sustain;
        else if (state == State::release)
            reset();
    }

    State state = State::idle;
    Parameters parameters;
    double sampleRate = 44100.0;
    float envelopeVal = 0.0f, attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;
};
