#pragma once

#include "BubblePool.h"
#include "EnvelopeRun.h"
#include "EventScheduler.h"
#include "GaussianRun.h"
#include "OutputStage.h"
#include "RandomSource.h"
#include "VoiceSnapshot.h"

// One note's endless stochastic stream of bubbles, as plain C++: its own random generator and draws,
// both envelopes, the event scheduler, the bubble pool and the output stage. Its samples do not depend
// on the caller's floating-point mode: no value it keeps or returns is ever subnormal. It knows no parameter
// tree and no host: the settings come in as values (the envelopes' at note on, a snapshot with every
// span), so a test, the oracle comparison or a benchmark can drive it sample-accurately on its own.
class VoiceStream
{
public:
    VoiceStream();

    void setSampleRate (double newRate) noexcept; // ignored unless positive
    double getSampleRate() const noexcept { return sampleRate; }

    // Makes the stream reproducible; its generator starts from seed 1 otherwise.
    void setSeed (int64_t seed) noexcept { random.setSeed (seed); }

    // The attack starts from wherever the envelopes stand; the pool starts empty.
    void noteOn (float velocity, const Envelope::Parameters& modEnvelope,
                 const Envelope::Parameters& volEnvelope) noexcept;

    // Into the release; without a tail the bubbles stop at once.
    void noteOff (bool allowTailOff) noexcept;

    // Adds `numSamples` of the stream to left and right (either may be null).
    void render (float* left, float* right, int numSamples, const VoiceSnapshot& snapshot) noexcept;

    // While the note is held, its release sounds or a bubble rings.
    bool isSounding() const noexcept { return noteHeld || bubbles.anyActive() || volEnvelope.isActive(); }

    bool isNoteHeld() const noexcept { return noteHeld; }
    const BubblePool& getBubbles() const noexcept { return bubbles; }
    void setSpawnObserver (SpawnObserver observer) noexcept { bubbles.setSpawnObserver (observer); }
    const EventScheduler& getScheduler() const noexcept { return scheduler; }
    const Envelope& getVolEnvelope() const noexcept { return volEnvelope.getEnvelope(); }

private:
    // Samples scheduled before their bubbles are rendered in one run.
    static constexpr int chunkSize = 256;

    // Gaussians worked out ahead at least this many samples at a time.
    static constexpr int shortestGaussianRun = 4;

    void renderChunk (float* left, float* right, int numSamples, const VoiceSnapshot& snapshot) noexcept;
    int fillEnvelopes (int numSamples) noexcept;
    int likelyQuiet (int sample, const SchedulerSettings& scheduling, float steadyIncrement) const noexcept;
    float increment (int sample, const SchedulerSettings& scheduling, float steadyIncrement) const noexcept;

    BubblePool bubbles;
    float velocity = 0.0f;
    double sampleRate = 44100.0;
    bool noteHeld = false;
    EventScheduler scheduler;
    OutputStage output;
    EnvelopeRun modEnvelope, volEnvelope;
    RandomSource random;
    GaussianRun gaussians;

    std::array<float, chunkSize> modLevels {}, volumeLevels {}, leftSums {}, rightSums {};

    VoiceStream (const VoiceStream&) = delete;
    VoiceStream& operator= (const VoiceStream&) = delete;
};
