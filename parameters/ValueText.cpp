#include "ValueText.h"

#include <cmath>

namespace ValueText
{
namespace
{
bool isUnit (const ParameterSpec& spec, const char* unit) { return juce::String (spec.unit).trim() == unit; }

juce::String number (double value, int decimals)
{
    return decimals <= 0 ? juce::String (juce::roundToInt (value)) : juce::String (value, decimals);
}
} // namespace

juce::String format (const ParameterSpec& spec, float value)
{
    switch (spec.kind)
    {
        case ParameterSpec::Kind::boolean:
            return value >= 0.5f ? "on" : "off";
        case ParameterSpec::Kind::integer:
            return juce::String (juce::roundToInt (value)) + spec.unit;
        case ParameterSpec::Kind::floating:
            break;
    }

    // A thousandth of the unit is three places fewer of the same resolution.
    const auto milliDecimals = std::max (0, spec.decimals - 3);

    if (isUnit (spec, "m"))
        return number ((double) value * 1000.0, milliDecimals) + " mm";

    if (isUnit (spec, "s"))
    {
        if (std::round ((double) value * 1000.0) < 1000.0)
            return number ((double) value * 1000.0, milliDecimals) + " ms";

        return number ((double) value, 2) + " s";
    }

    return number ((double) value, spec.decimals) + spec.unit;
}

std::optional<float> parse (const ParameterSpec& spec, const juce::String& typed)
{
    const auto text = typed.trim().toLowerCase();

    if (spec.kind == ParameterSpec::Kind::boolean)
    {
        if (text == "on" || text == "1")
            return 1.0f;

        if (text == "off" || text == "0")
            return 0.0f;

        return std::nullopt;
    }

    // A plain decimal number: an optional sign, digits with at most one point, at least one digit.
    auto end = 0;
    auto digits = 0;
    auto points = 0;

    if (end < text.length() && (text[end] == '-' || text[end] == '+'))
        ++end;

    for (; end < text.length(); ++end)
    {
        if (juce::CharacterFunctions::isDigit (text[end]))
            ++digits;
        else if (text[end] == '.' && points == 0)
            ++points;
        else
            break;
    }

    if (digits == 0 || digits > 24)
        return std::nullopt;

    const auto unit = text.substring (end).trim();
    auto scale = 0.0;

    if (unit.isEmpty())
        scale = 1.0;
    else if (isUnit (spec, "m"))
        scale = unit == "m" ? 1.0 : unit == "mm" ? 0.001 : 0.0;
    else if (isUnit (spec, "s"))
        scale = unit == "s" ? 1.0 : unit == "ms" ? 0.001 : 0.0;
    else if (isUnit (spec, "bubbles"))
        scale = unit == "bubbles" || unit == "bubble" ? 1.0 : 0.0;

    if (scale == 0.0)
        return std::nullopt;

    const auto value = text.substring (0, end).getDoubleValue() * scale;

    if (! std::isfinite (value))
        return std::nullopt;

    return (float) juce::jlimit ((double) spec.minimum, (double) spec.maximum, value);
}
} // namespace ValueText
