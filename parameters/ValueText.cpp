#include "ValueText.h"

#include "StoredNumber.h"

#include <cmath>

namespace ValueText
{
namespace
{
bool isUnit (const ParameterEntry& entry, const char* unit)
{
    return juce::String (entry.unit).trim() == unit;
}

juce::String number (double value, int decimals)
{
    return decimals <= 0 ? juce::String (juce::roundToInt (value)) : juce::String (value, decimals);
}
} // namespace

juce::String format (const ParameterEntry& entry, float value)
{
    switch (entry.kind)
    {
        case ParameterEntry::Kind::boolean:
            return value >= 0.5f ? "on" : "off";
        case ParameterEntry::Kind::integer:
            return juce::String (juce::roundToInt (value)) + entry.unit;
        case ParameterEntry::Kind::floating:
            break;
    }

    // A thousandth of the unit is three places fewer of the same resolution.
    const auto milliDecimals = std::max (0, entry.decimals - 3);

    if (isUnit (entry, "m"))
        return number ((double) value * 1000.0, milliDecimals) + " mm";

    if (isUnit (entry, "s"))
    {
        if (std::round ((double) value * 1000.0) < 1000.0)
            return number ((double) value * 1000.0, milliDecimals) + " ms";

        return number ((double) value, 2) + " s";
    }

    return number ((double) value, entry.decimals) + entry.unit;
}

std::optional<float> parse (const ParameterEntry& entry, const juce::String& typed)
{
    const auto text = typed.trim().toLowerCase();

    if (entry.kind == ParameterEntry::Kind::boolean)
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
    else if (isUnit (entry, "m"))
        scale = unit == "m" ? 1.0 : unit == "mm" ? 0.001 : 0.0;
    else if (isUnit (entry, "s"))
        scale = unit == "s" ? 1.0 : unit == "ms" ? 0.001 : 0.0;
    else if (isUnit (entry, "bubbles"))
        scale = unit == "bubbles" || unit == "bubble" ? 1.0 : 0.0;

    if (scale == 0.0)
        return std::nullopt;

    // Read by our own reader, so a typed value is the same number on every system.
    const auto digitsTyped = text.substring (text[0] == '+' ? 1 : 0, end);
    const auto number = StoredNumber::typed (digitsTyped.toStdString());

    if (! number)
        return std::nullopt;

    const auto value = *number * scale;

    if (! std::isfinite (value))
        return std::nullopt;

    return (float) juce::jlimit ((double) entry.minimum, (double) entry.maximum, value);
}
} // namespace ValueText
