#pragma once

#include "GaussianLanes.h"
#include "UniformDraws.h"

#include <array>

// The scheduler's Gaussians for a run of samples, worked out ahead of the draws they come from, and
// the one rule that makes that equal to drawing them sample by sample (the plain form, the oracle's
// DirectVoice in tests/oracle/): every sample takes two uniform draws for its Gaussian; a bubble
// started at sample k draws its own values right after k's pair; so once an event at k has drawn,
// every Gaussian worked out past k was made from someone else's draws and is thrown away, and the
// next run starts from where the event left the generator.
class GaussianRun
{
public:
    // The longest run worked out at once.
    static constexpr int longest = UniformDraws::mostAhead / 2;

    // The Gaussians of the next `count` samples (at most `longest`), from the draws to come; the
    // generator is left where it was.
    void fill (const UniformDraws& draws, int count) noexcept
    {
        start = draws.getSeed();
        GaussianLanes::gaussiansAhead (start, values.data(), count);
    }

    const float* data() const noexcept { return values.data(); }
    float operator[] (int sample) const noexcept { return values[(size_t) sample]; }

    // Puts the generator just after sample k's pair, where an event at k draws its own values.
    void placeEventAt (UniformDraws& draws, int sample) const noexcept
    {
        draws.setSeed (UniformDraws::after (start, 2 * (sample + 1)));
    }

    // After the first `samples` samples, whether an event drew values of its own: the Gaussians
    // past them are then someone else's.
    bool eventDrew (const UniformDraws& draws, int samples) const noexcept
    {
        return draws.getSeed() != UniformDraws::after (start, 2 * samples);
    }

    // The generator past the pairs of the first `samples` samples, as if drawn one by one.
    void takePairs (UniformDraws& draws, int samples) const noexcept
    {
        draws.setSeed (UniformDraws::after (start, 2 * samples));
    }

private:
    int64_t start = 0;
    std::array<float, longest> values {};
};
