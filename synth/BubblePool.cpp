#include "BubblePool.h"

#include "DrawMath.h"

#include <algorithm>
#include <bitset>

void BubblePool::render (float* left, float* right, int numSamples, float sr, double sampleRate) noexcept
{
    if (numSamples <= 0)
        return;

    // A bubble ends once its age exceeds the longest life; ages are whole samples.
    const auto maxAge =
        (std::int32_t) std::min (std::floor (sampleRate * BubbleLanes::longestLifeSeconds), 2.0e9);
    BubbleLanes::render (lanes, activeBits.data(), left, right, numSamples, sr, maxAge);
    samplesRendered += numSamples;
}

int BubblePool::countActive() const noexcept
{
    return (int) (std::bitset<64> (activeBits[0]).count() + std::bitset<64> (activeBits[1]).count());
}

int BubblePool::lowestFreeSlot() const noexcept
{
    for (int word = 0; word < 2; ++word)
    {
        const auto free = ~activeBits[(size_t) word];

        if (free != 0)
            return word * 64 + __builtin_ctzll (free);
    }

    return -1;
}

void BubblePool::clear() noexcept
{
    activeBits = {};
    std::fill (std::begin (lanes.alive), std::end (lanes.alive), 0);
}

BubbleSlot BubblePool::slot (int index) const noexcept
{
    const auto i = (size_t) index;
    BubbleSlot b;
    b.amplitude = lanes.amplitude[i];
    b.decay = lanes.decay[i];
    b.phase = lanes.phase[i];
    b.frequencyStep = lanes.frequencyStep[i];
    b.frequency = lanes.frequency[i];
    b.pan = lanes.pan[i];
    b.active = (activeBits[i / 64] >> (i % 64)) & 1u;
    b.age = lanes.age[i];
    return b;
}

void BubblePool::setSlot (int index, const BubbleSlot& bubble) noexcept
{
    const auto i = (size_t) index;
    lanes.amplitude[i] = bubble.amplitude;
    lanes.decay[i] = bubble.decay;
    lanes.phase[i] = bubble.phase;
    lanes.frequencyStep[i] = bubble.frequencyStep;
    lanes.frequency[i] = bubble.frequency;
    lanes.pan[i] = bubble.pan;
    lanes.gainLeft[i] = DrawMath::cosOf (bubble.pan * SynthConstants::halfPi);
    lanes.gainRight[i] = DrawMath::sinOf (bubble.pan * SynthConstants::halfPi);
    lanes.age[i] = bubble.age;
    lanes.alive[i] = bubble.active ? -1 : 0;

    const auto bit = std::uint64_t { 1 } << (i % 64);
    activeBits[i / 64] = bubble.active ? (activeBits[i / 64] | bit) : (activeBits[i / 64] & ~bit);
}
