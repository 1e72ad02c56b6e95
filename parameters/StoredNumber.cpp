#include "StoredNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace StoredNumber
{
namespace
{
bool isWhitespace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// The nearest double to the decimal at the text's start, and where it ends (nullptr for none): the
// standard library's floating-point from_chars where it has one; Emscripten's libc++ has none, and
// its C library's strtod is correctly rounded and reads no locale, so it gives the same double.
const char* nearestDouble (const char* first, const char* last, double& value) noexcept
{
#if defined(__EMSCRIPTEN__)
    char text[128];
    const auto length = std::min ((size_t) (last - first), sizeof (text) - 1);

    // What from_chars reads and strtod reads too: no leading space or plus, no hexadecimal.
    if (length == 0 || *first == '+' || isWhitespace (*first))
        return nullptr;

    std::copy (first, first + length, text);
    text[length] = 0;
    char* end = nullptr;
    value = std::strtod (text, &end);

    // Past a double's range is no number, as from_chars has it.
    if (end == text || std::isinf (value)
        || std::find_if (text, end, [] (char c) { return c == 'x' || c == 'X'; }) != end)
        return nullptr;

    return first + (end - text);
#else
    const auto result = std::from_chars (first, last, value);
    return result.ec == std::errc() ? result.ptr : nullptr;
#endif
}

// The framework's shortening of a printed number: trailing zeros after the point go (one is kept
// after it), and so do an exponent's plus sign and leading zeros, or the whole exponent when zero.
std::string shortened (const std::string& s)
{
    const auto end = s.size();
    auto trimStart = end, trimEnd = end, exponentTrimStart = end, exponentTrimEnd = end;
    char current = 0;

    for (auto c = end - 1; c > 0; --c)
    {
        current = s[c];

        if (current == '0' && c + 1 == trimStart)
        {
            --trimStart;
        }
        else if (current == '.')
        {
            if (trimStart == c + 1 && trimStart != end && s[trimStart] == '0')
                ++trimStart;

            break;
        }
        else if (current == 'e' || current == 'E')
        {
            auto next = c + 1;

            if (next != end)
            {
                if (s[next] == '-')
                    ++next;

                exponentTrimStart = next;

                if (next != end && s[next] == '+')
                    ++next;

                exponentTrimEnd = next;
            }

            while (next != end)
            {
                if (s[next++] != '0')
                    break;

                exponentTrimEnd = next;
            }

            if (exponentTrimEnd == end)
                exponentTrimStart = c;

            trimStart = c;
            trimEnd = trimStart;
        }
    }

    if ((trimStart != trimEnd && current == '.') || exponentTrimStart != exponentTrimEnd)
    {
        const auto part = [&s] (size_t from, size_t to) { return s.substr (from, to - from); };

        if (trimStart == trimEnd)
            return part (0, exponentTrimStart) + part (exponentTrimEnd, end);

        if (exponentTrimStart == exponentTrimEnd)
            return part (0, trimStart) + part (trimEnd, end);

        if (trimEnd == exponentTrimStart)
            return part (0, trimStart) + part (exponentTrimEnd, end);

        return part (0, trimStart) + part (trimEnd, exponentTrimStart) + part (exponentTrimEnd, end);
    }

    return s;
}
} // namespace

std::string withBoundedExponent (const std::string& s)
{
    const auto n = s.size();
    const auto digitAt = [&s, n] (size_t i) { return i < n && isDigit (s[i]); };
    size_t i = 0;

    while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;

    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;

    while (digitAt (i))
        ++i;

    if (i < n && s[i] == '.')
        for (++i; digitAt (i); ++i)
        {
        }

    if (i >= n || (s[i] != 'e' && s[i] != 'E'))
        return s;

    if (++i < n && (s[i] == '+' || s[i] == '-'))
        ++i;

    const auto exponentStart = i;

    while (i < n && s[i] == '0')
        ++i;

    const auto significant = i;

    while (digitAt (i))
        ++i;

    if (i - significant <= 4)
        return s;

    return s.substr (0, exponentStart) + "999" + s.substr (i);
}

double read (const std::string& s) noexcept
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr int maxSignificantDigits = 17 + 1;
    char buffer[maxSignificantDigits + 7 + 1] = {};
    auto* write = buffer;
    const auto n = s.size();
    size_t i = 0;
    const auto at = [&s, n] (size_t k) { return k < n ? s[k] : '\0'; };
    const auto lower = [] (char c) { return (char) (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };

    while (i < n && isWhitespace (s[i]))
        ++i;

    auto negative = false;

    if (at (i) == '-')
    {
        negative = true;
        *write++ = '-';
        ++i;
    }
    else if (at (i) == '+')
    {
        ++i;
    }

    if (lower (at (i)) == 'n')
        return lower (at (i + 1)) == 'a' && lower (at (i + 2)) == 'n'
                   ? std::numeric_limits<double>::quiet_NaN()
                   : 0.0;

    if (lower (at (i)) == 'i')
        return lower (at (i + 1)) == 'n' && lower (at (i + 2)) == 'f' ? (negative ? -inf : inf) : 0.0;

    auto significantDigits = 0, extraExponent = 0;
    auto pointFound = false, leadingZeros = false;

    for (;; ++i)
    {
        const auto c = at (i);

        if (isDigit (c))
        {
            if (pointFound)
            {
                if (significantDigits >= maxSignificantDigits)
                    continue;
            }
            else
            {
                if (significantDigits >= maxSignificantDigits)
                {
                    ++extraExponent;
                    continue;
                }

                if (significantDigits == 0 && c == '0')
                {
                    leadingZeros = true;
                    continue;
                }
            }

            *write++ = c;
            ++significantDigits;
        }
        else if (! pointFound && c == '.')
        {
            *write++ = '.';
            pointFound = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && significantDigits == 0)
        return 0.0;

    const auto writeExponent = [&write] (int exponent)
    {
        for (auto divisor = 100; divisor > 1; divisor /= 10)
        {
            const auto digit = exponent / divisor;
            *write++ = (char) ('0' + digit);
            exponent -= digit * divisor;
        }

        *write++ = (char) ('0' + exponent);
    };

    if (at (i) == 'e' || at (i) == 'E')
    {
        *write++ = 'e';
        auto positive = true;
        ++i;

        if (at (i) == '-' || at (i) == '+')
            positive = at (i++) == '+';

        auto exponent = 0;

        // withBoundedExponent keeps this to four significant digits.
        while (isDigit (at (i)))
        {
            const auto digit = at (i++) - '0';

            if (digit != 0 || exponent != 0)
                exponent = exponent * 10 + digit;
        }

        exponent = extraExponent + (positive ? exponent : -exponent);

        if (exponent < 0)
        {
            if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
                return negative ? -0.0 : 0.0;

            *write++ = '-';
            exponent = -exponent;
        }
        else if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
        {
            return negative ? -inf : inf;
        }

        writeExponent (exponent);
    }
    else if (extraExponent > 0)
    {
        *write++ = 'e';
        writeExponent (extraExponent);
    }

    // The nearest double to the digits kept, whatever the process's locale.
    auto value = 0.0;
    return nearestDouble (buffer, write, value) != nullptr ? value : 0.0;
}
std::optional<double> typed (std::string_view text) noexcept
{
    auto value = 0.0;
    const auto* end = text.data() + text.size();
    if (text.empty() || nearestDouble (text.data(), end, value) != end)
        return std::nullopt;

    return value;
}

std::string printed (const char* format, int precision, double value)
{
    char text[400];
    const auto length = std::clamp (std::snprintf (text, sizeof (text), format, precision, value), 0,
                                    (int) sizeof (text) - 1);

    // A point whatever the C library's locale, which a host may have set to write a comma.
    for (auto i = 0; i < length; ++i)
        if (! (isDigit (text[i]) || text[i] == '-' || text[i] == '+' || text[i] == 'e' || text[i] == 'n'
               || text[i] == 'a' || text[i] == 'i' || text[i] == 'f'))
            text[i] = '.';

    return std::string (text, (size_t) length);
}

std::string stored (double value)
{
    const auto magnitude = std::fabs (value);

    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return shortened (printed ("%.*e", 15, value));

    if ((double) (int) value == value)
        return printed ("%.*f", 1, value);

    // Sixteen or seventeen significant digits, fewer decimals the larger the number.
    const auto decimals = magnitude < 1.0     ? (magnitude >= 1.0e-1   ? 16
                                                 : magnitude >= 1.0e-2 ? 17
                                                 : magnitude >= 1.0e-3 ? 18
                                                 : magnitude >= 1.0e-4 ? 19
                                                                       : 20)
                          : magnitude < 1.0e1 ? 15
                          : magnitude < 1.0e2 ? 14
                          : magnitude < 1.0e3 ? 13
                          : magnitude < 1.0e4 ? 12
                          : magnitude < 1.0e5 ? 11
                                              : 10;
    return shortened (printed ("%.*f", decimals, value));
}
} // namespace StoredNumber
