#include "ParameterValues.h"

#include "ParameterRange.h"
#include "StoredNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ParameterRange;

namespace
{
#if BLORBS_NEAR_VALUES_STICK
constexpr bool nearValuesStick = true;
#else
constexpr bool nearValuesStick = false;
#endif

// The framework's approximatelyEqual for floats: within its smallest normal, or a float step of the larger.
bool nearlyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Whether the tree keeps the value the voices read rather than take a new one.
bool keeps (float held, float next, bool changedBefore) noexcept
{
    return nearValuesStick ? changedBefore && nearlyEqual (held, next) : false;
}

bool isSwitch (const ParameterEntry& e) noexcept { return e.kind == ParameterEntry::Kind::boolean; }

// The parameter's default position (getDefaultValue).
float defaultPosition (const ParameterEntry& e) noexcept
{
    return isSwitch (e) ? (e.defaultValue > 0.5f ? 1.0f : 0.0f) : toNormalised (e, e.defaultValue);
}

// The framework compares a root's name ignoring case.
bool sameIgnoringCase (const std::string& a, const char* b) noexcept
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    size_t i = 0;

    for (; i < a.size() && b[i] != 0; ++i)
        if (lower (a[i]) != lower (b[i]))
            return false;

    return i == a.size() && b[i] == 0;
}

// A "base64:" attribute would be a binary property; a saved state never has one.
bool carriesBinaryProperties (const UntrustedXml::Element& element)
{
    for (const auto& attribute : element.attributes)
        if (attribute.first.compare (0, 7, "base64:") == 0)
            return true;

    for (const auto& child : element.children)
        if (carriesBinaryProperties (child))
            return true;

    return false;
}
} // namespace

ParameterValues::ParameterValues() noexcept
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& e = parameterTable[i];
        stored[i] = isSwitch (e) ? defaultPosition (e) : e.defaultValue;

        // The tree starts from the range's mapping of the default position, not held to a legal value.
        voiceValues[i] = rangeFrom (e, defaultPosition (e));
    }
}

float ParameterValues::position (size_t index) const noexcept
{
    const auto& e = parameterTable[index];
    return isSwitch (e) ? stored[index] : toNormalised (e, stored[index]);
}

void ParameterValues::setPosition (size_t index, float normalised) noexcept
{
    const auto& e = parameterTable[index];

    // A switch keeps its position as given; the others keep the value it maps to.
    stored[index] = isSwitch (e) ? normalised : fromNormalised (e, normalised);
    const auto next = fromNormalised (e, position (index));

    if (! keeps (voiceValues[index], next, changed[index]))
        voiceValues[index] = next;

    changed[index] = true;
}

void ParameterValues::set (size_t index, float value) noexcept
{
    setPosition (index, toNormalised (parameterTable[index], value));
}

void ParameterValues::applyPreset (const std::vector<std::pair<size_t, float>>& values) noexcept
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        auto value = parameterTable[i].defaultValue;

        for (const auto& [index, presetValue] : values)
            if (index == i)
                value = presetValue;

        if (const auto normalised = toNormalised (parameterTable[i], value); normalised != position (i))
            setPosition (i, normalised);
    }
}

void ParameterValues::setFromState (size_t index, float value) noexcept
{
    // The tree leaves a parameter alone when the state holds the value it already has (or, in JUCE 8,
    // one within a float step of it).
    if (nearValuesStick ? ! nearlyEqual (value, voiceValues[index]) : value != voiceValues[index])
        setPosition (index, toNormalised (parameterTable[index], value));
}

bool ParameterValues::applyState (const UntrustedXml::Element& root)
{
    if (! sameIgnoringCase (root.tag, "Parameters") || carriesBinaryProperties (root))
        return false;

    std::array<bool, parameterTable.size()> named {};

    // Every child naming a parameter sets it, in document order, whatever its tag; a value that is
    // missing or not a number gives the parameter its default.
    for (const auto& child : root.children)
    {
        const auto* id = child.attribute ("id");
        const auto* entry = id != nullptr ? findParameterEntry (*id) : nullptr;

        if (entry == nullptr)
            continue;

        const auto index = (size_t) (entry - parameterTable.data());
        named[index] = true;
        auto value = fromNormalised (*entry, defaultPosition (*entry));

        if (const auto* text = child.attribute ("value"))
            if (const auto stored = (float) StoredNumber::read (StoredNumber::withBoundedExponent (*text));
                ! std::isnan (stored))
                value = stored;

        setFromState (index, value);
    }

    // A parameter the state does not name keeps its value.
    for (size_t i = 0; i < parameterTable.size(); ++i)
        if (! named[i])
            setFromState (i, fromNormalised (parameterTable[i], position (i)));

    return true;
}
