#pragma once

#include "BubbleInitialiser.h"
#include "BubbleLanes.h"
#include "SpawnObserver.h"
#include "SynthConstants.h"

#include <array>
#include <cmath>

// A voice's fixed pool of 128 bubbles: spawned into the lowest free slot under a cap, rendered in
// runs of samples by the SIMD render. Only sounding slots cost anything.
class BubblePool
{
public:
    static constexpr int size = BubbleLanes::size;

    // Starts a bubble unless the pool already sounds `cap` bubbles or is full; a dropped event draws nothing.
    template <typename UniformSource>
    void spawn (const BubbleSettings& settings, int cap, float sr, UniformSource& draws) noexcept
    {
        const auto free = lowestFreeSlot();

        if (countActive() >= cap || free < 0)
            return;

        BubbleSlot bubble;
        BubbleInitialiser::initialise (bubble, settings, sr, draws);
        setSlot (free, bubble);

        if (observer.callback != nullptr)
            observer.callback (observer.context, free, samplesRendered, bubble);
    }

    // Writes the sums of all sounding bubbles for numSamples samples and advances them.
    void render (float* left, float* right, int numSamples, float sr, double sampleRate) noexcept;

    int countActive() const noexcept;
    bool anyActive() const noexcept { return (activeBits[0] | activeBits[1]) != 0; }
    void clear() noexcept;

    // A slot as a record: for tests and tools. Setting one makes it sound (or not) as it says.
    BubbleSlot slot (int index) const noexcept;
    void setSlot (int index, const BubbleSlot& bubble) noexcept;

    void setSpawnObserver (SpawnObserver newObserver) noexcept { observer = newObserver; }

private:
    int lowestFreeSlot() const noexcept;

    BubbleLanes::Lanes lanes;
    std::array<std::uint64_t, 2> activeBits {};
    SpawnObserver observer;
    long long samplesRendered = 0;
};
