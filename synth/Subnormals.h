#pragma once

#include <cmath>
#include <limits>

// Subnormal floats flushed in code, as a processor's flush-to-zero mode would: a caller that leaves
// the mode off (a host program, WebAssembly, which has none) gets the same samples as one that sets it.
namespace Subnormals
{
// A subnormal value becomes a zero of its sign, exactly what flush-to-zero makes of it; with the
// mode on as well, the comparison sees the value as 0 and gives the same zero. A compare and a select,
// without a branch, so that it costs the audio loops next to nothing.
inline float flush (float value) noexcept
{
    return std::fabs (value) < std::numeric_limits<float>::min() ? value * 0.0f : value;
}
} // namespace Subnormals
