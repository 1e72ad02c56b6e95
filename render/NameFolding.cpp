/*
 * Folds a name into a key, so that names differing only in case, accent composition or trailing
 * dots and spaces compare equal. The code points are decomposed into one list, runs of combining
 * marks are sorted by class, the tail is trimmed, and each point is lower-cased last. The lookups
 * are binary searches, so each table must be sorted by its first field.
 */
#include "NameFolding.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
struct Decomposition
{
    std::uint32_t from;
    // Unused places hold zero and are skipped. The parts are not looked up again, so an entry must
    // hold the full decomposition.
    std::uint32_t to[4];
};

struct CombiningRun
{
    std::uint32_t first, last;
    int combiningClass;
};

struct LowerCase
{
    std::uint32_t from, to;
};

#include "NameFoldingTables.inc"

constexpr std::uint32_t hangulFirst = 0xac00, hangulCount = 11172;
constexpr std::uint32_t leadingBase = 0x1100, vowelBase = 0x1161, trailingBase = 0x11a7;
constexpr std::uint32_t vowelCount = 21, trailingCount = 28;

void decompose (std::uint32_t c, std::vector<std::uint32_t>& out)
{
    if (c >= hangulFirst && c < hangulFirst + hangulCount)
    {
        const auto index = c - hangulFirst;
        // Worked through for U+D55C: index 10588 gives leading 18, vowel 0 and trailing 4, so
        // 0x1112, 0x1161, 0x11ab.
        out.push_back (leadingBase + index / (vowelCount * trailingCount));
        out.push_back (vowelBase + index % (vowelCount * trailingCount) / trailingCount);

        // Remainder zero means no trailing consonant; trailingBase is one below the first.
        if (index % trailingCount != 0)
            out.push_back (trailingBase + index % trailingCount);

        return;
    }

    const auto* end = std::end (decompositions);
    const auto* found = std::lower_bound (std::begin (decompositions), end, c,
                                          [] (const Decomposition& d, std::uint32_t v) { return d.from < v; });

    if (found == end || found->from != c)
    {
        out.push_back (c);
        return;
    }

    for (const auto part : found->to)
        if (part != 0)
            out.push_back (part);
}

int combiningClassOf (std::uint32_t c)
{
    const auto* end = std::end (combiningRuns);
    const auto* run = std::upper_bound (std::begin (combiningRuns), end, c,
                                        [] (std::uint32_t v, const CombiningRun& r) { return v < r.first; });

    if (run == std::begin (combiningRuns))
        return 0;

    // The search stopped at the first run starting after c, so only the one before can hold it.
    --run;
    return c <= run->last ? run->combiningClass : 0;
}

std::uint32_t lowerCaseOf (std::uint32_t c)
{
    const auto* end = std::end (lowerCases);
    const auto* found = std::lower_bound (std::begin (lowerCases), end, c,
                                          [] (const LowerCase& l, std::uint32_t v) { return l.from < v; });
    return found != end && found->from == c ? found->to : c;
}
} // namespace

namespace NameFolding
{
juce::String fold (const juce::String& name)
{
    std::vector<std::uint32_t> points;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        decompose ((std::uint32_t) p.getAndAdvance(), points);

    // Each run of combining marks in the order of their classes, as canonical ordering puts them.
    for (size_t i = 0; i < points.size();)
    {
        auto end = i;

        while (end < points.size() && combiningClassOf (points[end]) != 0)
            ++end;

        // Stable, because marks of equal class must keep their order.
        if (end > i + 1)
            std::stable_sort (points.begin() + (std::ptrdiff_t) i, points.begin() + (std::ptrdiff_t) end,
                              [] (std::uint32_t a, std::uint32_t b) { return combiningClassOf (a) < combiningClassOf (b); });

        // A point of class 0 leaves end at i; without the extra step the loop would never move on.
        i = std::max (end, i + 1);
    }

    while (! points.empty() && (points.back() == '.' || points.back() == ' '))
        points.pop_back();

    juce::String folded;

    for (const auto c : points)
        folded += juce::String::charToString ((juce::juce_wchar) lowerCaseOf (c));

    return folded;
}
} // namespace NameFolding
