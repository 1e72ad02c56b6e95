/*
 * Pins down both directions between a parameter's value and its text: ValueText::parse from typed
 * text to an optional float, and ValueText::format from a float to display text. Both tests walk a
 * table of cases keyed by parameter id, and entryOf turns the id into the table entry that the
 * call needs.
 */
#include "parameters/ParameterTable.h"
#include "parameters/ValueText.h"

#include <gtest/gtest.h>

namespace
{
// The id has to be one the table knows, since the pointer is dereferenced without a test for null.
const ParameterEntry& entryOf (const char* id) { return *findParameterEntry (id); }
} // namespace

// What a user types, in the parameter's units or none, held to its range; anything else is no value.
TEST (ValueText, ReadsWhatUsersTypeInTheParametersUnits)
{
    // A bare number is in the base unit, so "0.005" is 5 mm. Out-of-range numbers are clamped, not
    // refused: "-3 mm" gives 0.00015 and "20 s" gives 2.
    const struct
    {
        const char* id;
        const char* typed;
        std::optional<float> value;
    } cases[] = {
        { "radius", "5mm", 0.005f },
        { "radius", " 5 MM ", 0.005f },
        { "radius", "0.005", 0.005f },
        { "radius", "0.005m", 0.005f },
        { "radius", "-3 mm", 0.00015f },
        { "radius", "1e-3", std::nullopt },
        { "radius", "5 ms", std::nullopt },
        { "rate", "100 ms", 0.1f },
        { "rate", "0.1 s", 0.1f },
        { "rate", "+2", 2.0f },
        { "rate", "20 s", 2.0f },
        { "rate", "1 mm", std::nullopt },
        { "depth", "0.3", 0.3f },
        { "depth", "0.3 s", std::nullopt },
        { "maxBlorbs", "64 bubbles", 64.0f },
        { "maxBlorbs", "7", 7.0f },
        { "secondaryEvent", "off", 0.0f },
        { "secondaryEvent", "ON", 1.0f },
        { "secondaryEvent", "yes", std::nullopt },
        { "width", ".", std::nullopt },
        { "radius", "0.00500000000000000000000", 0.005f }, // 24 digits, the most a value is typed with
        { "radius", "0.005000000000000000000000", std::nullopt },
        { "width", "", std::nullopt },
        { "width", "nan", std::nullopt },
        { "width", "1,5", std::nullopt },
        { "width", "99999999999999999999999999", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto value = ValueText::parse (entryOf (c.id), c.typed);
        // Presence is settled first, so that the dereferences below only happen when both sides
        // hold a value.
        ASSERT_EQ (value.has_value(), c.value.has_value()) << c.id << " '" << c.typed << "'";

        if (value)
            EXPECT_FLOAT_EQ (*value, *c.value) << c.id << " '" << c.typed << "'";
    }
}

// The table's resolution in the unit that reads best: a thousandth of a unit three places fewer.
TEST (ValueText, WritesTheValueInTheUnitThatReadsBest)
{
    // The unit is chosen after rounding: 0.9994 s is 999 ms, but 0.9996 s would round to 1000 ms
    // and so becomes "1.00 s".
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] = {
        { "radius", 0.005f, "5.0 mm" },
        { "radius", 0.02f, "20.0 mm" },
        { "radius", 0.00024f, "0.2 mm" },
        { "rate", 0.1f, "100 ms" },
        { "rate", 0.002f, "2 ms" },
        { "rate", 0.9994f, "999 ms" },
        { "rate", 0.9996f, "1.00 s" },
        { "rate", 2.0f, "2.00 s" },
        { "depth", 0.3f, "0.30" },
        { "ampScale", 200.0f, "200.0" },
        { "maxBlorbs", 32.0f, "32 bubbles" },
        { "secondaryEvent", 1.0f, "on" },
        { "secondaryEvent", 0.0f, "off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ValueText::format (entryOf (c.id), c.value), c.text) << c.id << " " << c.value;
}
