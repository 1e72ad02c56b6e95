// Prints what typed values become, for a table of decimals over every skewed parameter: the value the
// voices read and the position a host sees, set as blorbs-render's --set sets it and restored from a
// state. scripts/same-seed runs it on every system and compares the tables byte for byte: a typed
// value is the same number everywhere.
#include "parameters/ParameterValues.h"
#include "parameters/StoredNumber.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace
{
uint32_t bitsOf (float f)
{
    uint32_t bits;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits;
}

// "0.0537" from 537 and 4 decimals, by integer steps alone (no C library's number formatting).
std::string decimal (int64_t ticks, int decimals)
{
    auto text = std::to_string (ticks);

    if ((int) text.size() <= decimals)
        text.insert (0, (size_t) (decimals + 1 - (int) text.size()), '0');

    text.insert (text.size() - (size_t) decimals, ".");
    return text;
}

// A range's end as the table writes its decimals (the ends are decimals of at most six places).
std::string decimalOf (float end) { return decimal ((int64_t) ((double) end * 1e6 + 0.5), 6); }

// Decimals over the parameter's range, about 3000 of them, at the finest step the range's ends allow.
std::vector<std::string> tableFor (const ParameterEntry& e)
{
    auto decimals = 0;
    auto scale = 1.0;

    // The float ends are a hair from their decimals: 0.001f is 0.00100000004749745.
    const auto whole = [] (double x)
    { return x - (double) (int64_t) (x + 0.5) < 1e-3 && (double) (int64_t) (x + 0.5) - x < 1e-3; };

    while ((! whole ((double) e.minimum * scale) || scale < 10.0) && decimals < 9)
        scale *= 10.0, ++decimals;

    const auto low = (int64_t) ((double) e.minimum * scale + 0.5),
               high = (int64_t) ((double) e.maximum * scale + 0.5);
    const auto stride = std::max<int64_t> (1, (high - low) / 3000);
    std::vector<std::string> texts;

    for (auto t = low; t <= high; t += stride)
        texts.push_back (decimal (t, decimals));

    texts.push_back (decimal (high, decimals));
    return texts;
}
} // namespace

int main()
{
#ifdef _WIN32
    // Lines end in a newline alone, as on every other system.
    _setmode (_fileno (stdout), _O_BINARY);
#endif

    std::vector<std::pair<std::string, std::string>> named { { "rate", "0.0537" },
                                                             { "radius", "0.0108" },
                                                             { "volRelease", "1.583" } };

    for (const auto& entry : parameterTable)
    {
        if (entry.kind != ParameterEntry::Kind::floating || entry.skew == 1.0f)
            continue;

        const auto index = (size_t) (&entry - parameterTable.data());
        auto texts = tableFor (entry);

        for (const auto& [id, text] : named)
            if (id == entry.id)
                texts.push_back (text);

        for (const auto& text : texts)
        {
            const auto typed = StoredNumber::typed (text);
            ParameterValues set, restored;

            if (! typed || ! entry.holds ((float) *typed))
                continue;

            set.set (index, (float) *typed);
            // The state names the parameter twice, first at the end of its range farther from the
            // value, so the value is never within a float step of the one held (where JUCE 7's tree and
            // JUCE 8's would part).
            const auto farEnd = (float) *typed - entry.minimum < entry.maximum - (float) *typed
                                    ? entry.maximum
                                    : entry.minimum;
            const auto param = [&entry] (const std::string& value)
            { return "<PARAM id=\"" + std::string (entry.id) + "\" value=\"" + value + "\"/>"; };
            const auto state =
                "<Parameters>"
                + param (farEnd == entry.maximum ? decimalOf (entry.maximum) : decimalOf (entry.minimum))
                + param (text) + "</Parameters>";
            const auto root = UntrustedXml::parse (state.data(), state.size());
            const auto taken = root && restored.applyState (*root);

            std::printf ("%s %s %08" PRIx32 " %08" PRIx32 " %08" PRIx32 "%s\n", entry.id, text.c_str(),
                         bitsOf (set.valueOf (index)), bitsOf (set.position (index)),
                         bitsOf (restored.valueOf (index)), taken ? "" : " refused");
        }
    }

    return 0;
}
