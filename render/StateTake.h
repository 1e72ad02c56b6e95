#pragma once

#include <cstdint>
#include <vector>

// The file `blorbs-render --state FILE --seed S --hold H --length L --rate R --block B` writes, from the
// take's samples and the values the state gives: its provenance, library fields and loudness as the renderer
// has them, at its defaults otherwise (stereo, 32-bit float, velocity 100). The page's bounce is this file.
class StateTake
{
public:
    struct Take
    {
        std::vector<float> values; // in the parameter table's order
        int64_t seed = 0;
        double holdSeconds = 2.0, lengthSeconds = 5.0, sampleRate = 48000.0;
        int blockSize = 512;
    };

    static std::vector<uint8_t> wavFile (const Take& take, const float* left, const float* right,
                                         int64_t frames);
};
