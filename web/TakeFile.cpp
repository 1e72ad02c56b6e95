// The page's bounce as a file: what blorbs-render writes for the same state and options.
#include "parameters/ParameterTable.h"
#include "render/StateTake.h"

#include <cstdlib>
#include <cstring>
#include <new>

// `values` in the parameter table's order; the file, from malloc, in *file (0 and nullptr when the
// take cannot be one: past 4 GB, or memory ran out).
extern "C" size_t blorbs_web_take_file (const float* values, int64_t seed, double holdSeconds,
                                        double lengthSeconds, double sampleRate, int blockSize,
                                        const float* left, const float* right, int64_t frames, uint8_t** file)
{
    *file = nullptr;

    try
    {
        const StateTake::Take take { std::vector<float> (values, values + parameterTable.size()),
                                     seed,
                                     holdSeconds,
                                     lengthSeconds,
                                     sampleRate,
                                     blockSize };
        const auto bytes = StateTake::wavFile (take, left, right, frames);
        auto* out = bytes.empty() ? nullptr : static_cast<uint8_t*> (std::malloc (bytes.size()));

        if (out == nullptr)
            return 0;

        std::memcpy (out, bytes.data(), bytes.size());
        *file = out;
        return bytes.size();
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
}
