#include "Utf8Check.h"

namespace Utf8Check
{
bool isValid (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto* const end = bytes + numBytes;

    while (bytes < end)
    {
        const auto lead = *bytes++;

        if (lead < 0x80)
            continue;

        // The second byte's range carries the rules on overlong forms, surrogates and the top of Unicode.
        size_t following;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            following = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            following = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            following = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if ((size_t) (end - bytes) < following || *bytes < low || *bytes > high)
            return false;

        for (size_t i = 1; i < following; ++i)
            if ((bytes[i] & 0xc0) != 0x80)
                return false;

        bytes += following;
    }

    return true;
}
} // namespace Utf8Check
