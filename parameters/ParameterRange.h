#pragma once

#include "ParameterTable.h"
#include "synth/DrawMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// A parameter's value and its 0-to-1 position, converted as the framework's parameter classes convert
// them (juce::AudioParameterFloat with a skewed range, juce::AudioParameterInt, juce::AudioParameterBool)
// in the same float operations and order, but for a skewed range's power, which is ours: the
// framework's goes through the C library's powf, expf and logf, which round differently from library to
// library. The plug-in's own parameters convert through these functions too (ParameterLayout), so every
// face, system and compiler holds the same values to the bit.
namespace ParameterRange
{
inline float clamp (float low, float high, float v) noexcept { return v < low ? low : (high < v ? high : v); }

// The framework's rounding of a float to an int: through a double, to nearest, ties to even.
inline float roundToWhole (float v) noexcept
{
    const auto shifted = (double) v + 6755399441055744.0;
    uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    return (float) (int32_t) (uint32_t) bits;
}

// The range's own mapping from a position, not held to a legal value.
inline float rangeFrom (const ParameterEntry& e, float proportion) noexcept
{
    const auto p = clamp (0.0f, 1.0f, proportion);

    switch (e.kind)
    {
        case ParameterEntry::Kind::integer:
            return clamp (e.minimum, e.maximum, p * (e.maximum - e.minimum) + e.minimum);

        case ParameterEntry::Kind::boolean:
            return e.minimum + (e.maximum - e.minimum) * p;

        case ParameterEntry::Kind::floating:
            break;
    }

    auto skewed = p;

    // p^(1 / skew) in double, rounded once.
    if (e.skew != 1.0f && skewed > 0.0f)
        skewed = (float) DrawMath::expOf (DrawMath::lnOf ((double) skewed) / (double) e.skew);

    return e.minimum + (e.maximum - e.minimum) * skewed;
}

inline float rangeTo (const ParameterEntry& e, float v) noexcept
{
    if (e.kind == ParameterEntry::Kind::integer)
        return clamp (0.0f, 1.0f, clamp (0.0f, 1.0f, (v - e.minimum) / (e.maximum - e.minimum)));

    const auto proportion = clamp (0.0f, 1.0f, (v - e.minimum) / (e.maximum - e.minimum));

    // p^skew in double, rounded once; 0 stays 0 (and a NaN stays NaN, as the framework lets it).
    if (e.skew == 1.0f || ! (proportion > 0.0f))
        return proportion;

    return (float) DrawMath::expOf ((double) e.skew * DrawMath::lnOf ((double) proportion));
}

inline float snapToLegalValue (const ParameterEntry& e, float v) noexcept
{
    if (e.kind == ParameterEntry::Kind::integer)
        return roundToWhole (clamp (e.minimum, e.maximum, v));

    // A switch has a step of 1.
    if (e.kind == ParameterEntry::Kind::boolean)
        v = e.minimum + 1.0f * std::floor ((v - e.minimum) / 1.0f + 0.5f);

    return (v <= e.minimum || e.maximum <= e.minimum) ? e.minimum : (v >= e.maximum ? e.maximum : v);
}

// The parameter's convertTo0to1 and convertFrom0to1.
inline float toNormalised (const ParameterEntry& e, float v) noexcept
{
    return rangeTo (e, snapToLegalValue (e, v));
}

inline float fromNormalised (const ParameterEntry& e, float n) noexcept
{
    return snapToLegalValue (e, rangeFrom (e, clamp (0.0f, 1.0f, n)));
}
} // namespace ParameterRange
