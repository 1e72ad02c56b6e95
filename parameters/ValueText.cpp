#include "ValueText.h"

#include "StoredNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ValueText
{
namespace
{
bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

std::string_view trimmed (std::string_view text) noexcept
{
    while (! text.empty() && isSpace (text.front()))
        text.remove_prefix (1);

    while (! text.empty() && isSpace (text.back()))
        text.remove_suffix (1);

    return text;
}

bool isUnit (const ParameterEntry& entry, std::string_view unit) { return trimmed (entry.unit) == unit; }

// To the nearest whole number, ties to even, as the framework's roundToInt rounds.
std::string whole (double value)
{
    const auto shifted = value + 6755399441055744.0;
    uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    return std::to_string ((int32_t) (uint32_t) bits);
}

// The value to that many places, from its exact binary value rounded once: the standard library's
// to_chars, or where it has none for floating point (Emscripten's) the C library's printf, which
// rounds so there too.
std::string number (double value, int decimals)
{
    if (decimals <= 0)
        return whole (value);

    char text[64];
#if defined(__EMSCRIPTEN__)
    const auto length = std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return std::string (text, (size_t) std::max (0, std::min (length, (int) sizeof (text) - 1)));
#else
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
    return std::string (text, result.ptr);
#endif
}
} // namespace

std::string format (const ParameterEntry& entry, float value)
{
    switch (entry.kind)
    {
        case ParameterEntry::Kind::boolean:
            return value >= 0.5f ? "on" : "off";
        case ParameterEntry::Kind::integer:
            return whole ((double) value) + entry.unit;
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

std::optional<float> parse (const ParameterEntry& entry, std::string_view typed)
{
    std::string text (trimmed (typed));
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; });

    if (entry.kind == ParameterEntry::Kind::boolean)
    {
        if (text == "on" || text == "1")
            return 1.0f;

        if (text == "off" || text == "0")
            return 0.0f;

        return std::nullopt;
    }

    // A plain decimal number: an optional sign, digits with at most one point, at least one digit.
    size_t end = 0;
    auto digits = 0;
    auto points = 0;

    if (end < text.size() && (text[end] == '-' || text[end] == '+'))
        ++end;

    for (; end < text.size(); ++end)
    {
        if (isDigit (text[end]))
            ++digits;
        else if (text[end] == '.' && points == 0)
            ++points;
        else
            break;
    }

    if (digits == 0 || digits > 24)
        return std::nullopt;

    const auto unit = trimmed (std::string_view (text).substr (end));
    auto scale = 0.0;

    if (unit.empty())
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
    const auto start = text[0] == '+' ? (size_t) 1 : (size_t) 0;
    const auto number = StoredNumber::typed (std::string_view (text).substr (start, end - start));

    if (! number)
        return std::nullopt;

    const auto value = *number * scale;

    if (! std::isfinite (value))
        return std::nullopt;

    return (float) std::clamp (value, (double) entry.minimum, (double) entry.maximum);
}
} // namespace ValueText
