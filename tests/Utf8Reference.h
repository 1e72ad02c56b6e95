#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// UTF-8 from its definition, to hold the validator against: a character is valid when its bits,
// read as a code point, encode back to the very same bytes and the code point is a scalar value.
namespace Utf8Reference
{
inline size_t encode (std::uint32_t c, unsigned char* out)
{
    if (c < 0x80)
    {
        out[0] = (unsigned char) c;
        return 1;
    }

    if (c < 0x800)
    {
        out[0] = (unsigned char) (0xc0 | (c >> 6));
        out[1] = (unsigned char) (0x80 | (c & 0x3f));
        return 2;
    }

    if (c < 0x10000)
    {
        out[0] = (unsigned char) (0xe0 | (c >> 12));
        out[1] = (unsigned char) (0x80 | ((c >> 6) & 0x3f));
        out[2] = (unsigned char) (0x80 | (c & 0x3f));
        return 3;
    }

    out[0] = (unsigned char) (0xf0 | (c >> 18));
    out[1] = (unsigned char) (0x80 | ((c >> 12) & 0x3f));
    out[2] = (unsigned char) (0x80 | ((c >> 6) & 0x3f));
    out[3] = (unsigned char) (0x80 | (c & 0x3f));
    return 4;
}

// Whether these n bytes are exactly one character.
inline bool isOneCharacter (const unsigned char* b, size_t n)
{
    static constexpr unsigned char leadMarks[] = { 0, 0x00, 0xc0, 0xe0, 0xf0 };
    static constexpr unsigned char leadBits[] = { 0, 0x7f, 0x1f, 0x0f, 0x07 };

    if (n < 1 || n > 4)
        return false;

    std::uint32_t c = b[0] & leadBits[n];

    for (size_t i = 1; i < n; ++i)
        c = (c << 6) | (b[i] & 0x3fu);

    if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return false;

    unsigned char again[4];
    const auto length = encode (c, again);

    if (length != n || (b[0] & ~leadBits[n]) != leadMarks[n])
        return false;

    for (size_t i = 0; i < n; ++i)
        if (again[i] != b[i])
            return false;

    return true;
}

// Whether these bytes split into characters.
inline bool isValid (const unsigned char* b, size_t n)
{
    std::vector<bool> reachable (n + 1, false);
    reachable[0] = true;

    for (size_t start = 0; start < n; ++start)
        if (reachable[start])
            for (size_t length = 1; length <= 4 && start + length <= n; ++length)
                if (isOneCharacter (b + start, length))
                    reachable[start + length] = true;

    return reachable[n];
}
} // namespace Utf8Reference
