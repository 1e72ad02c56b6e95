#pragma once

#include "ParameterIDs.h"

#include <array>
#include <string_view>

// The instrument's 26 parameters as data, in host index order.
struct ParameterEntry
{
    enum class Kind
    {
        floating,
        integer,
        boolean
    };

    const char* id;
    const char* name;
    Kind kind;
    float minimum;
    float maximum;
    float skew;
    float defaultValue;
    int decimals;          // shown after the point in the host's text for the value
    const char* unit;      // after the number: " s", " m", " bubbles", or nothing
    const char* panelName; // the panel's caption in words ("Mod A" is the "A" under "MOD ADSR")

    // True when the parameter can hold this value: within its range in its own float terms, so a
    // typed "0.002" is the minimum 0.002f.
    constexpr bool holds (float value) const noexcept { return value >= minimum && value <= maximum; }
};

inline constexpr std::array<ParameterEntry, 26> parameterTable { {
    { ParameterIDs::radius, "Radius", ParameterEntry::Kind::floating, 0.00015f, 0.02f, 0.3f, 0.005f, 4, " m",
      "Size" },
    { ParameterIDs::radiusBW, "Radius BW", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 0.3f, 2, "",
      "BW" },
    { ParameterIDs::depth, "Depth", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 0.5f, 2, "", "Depth" },
    { ParameterIDs::depthBW, "Depth BW", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 0.2f, 2, "",
      "BW" },
    { ParameterIDs::pitchRise, "Pitch Rise", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 0.5f, 2, "",
      "Pitch" },
    { ParameterIDs::rate, "Rate", ParameterEntry::Kind::floating, 0.002f, 2.0f, 0.5f, 0.1f, 3, " s", "Rate" },
    { ParameterIDs::rateBW, "Rate BW", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 0.3f, 2, "", "BW" },
    { ParameterIDs::brightness, "Bright", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 0.5f, 2, "",
      "Bright" },
    { ParameterIDs::width, "Width", ParameterEntry::Kind::floating, 0.0f, 1.5f, 1.0f, 0.5f, 2, "", "Wide" },
    { ParameterIDs::field, "Field", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 0.5f, 2, "", "Field" },
    { ParameterIDs::secondaryEvent, "Secondary", ParameterEntry::Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 2, "",
      "Sync" },
    { ParameterIDs::modAttack, "Mod Attack", ParameterEntry::Kind::floating, 0.001f, 5.0f, 0.5f, 0.01f, 3,
      " s", "Mod A" },
    { ParameterIDs::modDecay, "Mod Decay", ParameterEntry::Kind::floating, 0.001f, 5.0f, 0.5f, 0.5f, 3, " s",
      "Mod D" },
    { ParameterIDs::modSustain, "Mod Sustain", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 0.7f, 2, "",
      "Mod S" },
    { ParameterIDs::modRelease, "Mod Release", ParameterEntry::Kind::floating, 0.001f, 5.0f, 0.5f, 1.0f, 3,
      " s", "Mod R" },
    { ParameterIDs::modAmount, "Mod Amount", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 0.0f, 2, "",
      "Mod" },
    { ParameterIDs::maxBlorbs, "CPU", ParameterEntry::Kind::integer, 1.0f, 128.0f, 1.0f, 32.0f, 0, " bubbles",
      "CPU" },
    { ParameterIDs::masterVol, "Volume", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 0.5f, 2, "",
      "Amp" },
    { ParameterIDs::volAttack, "Vol Attack", ParameterEntry::Kind::floating, 0.001f, 2.0f, 0.5f, 0.01f, 3,
      " s", "Vol A" },
    { ParameterIDs::volDecay, "Vol Decay", ParameterEntry::Kind::floating, 0.001f, 5.0f, 0.5f, 0.2f, 3, " s",
      "Vol D" },
    { ParameterIDs::volSustain, "Vol Sustain", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 1.0f, 2, "",
      "Vol S" },
    { ParameterIDs::volRelease, "Vol Release", ParameterEntry::Kind::floating, 0.001f, 10.0f, 0.5f, 1.0f, 3,
      " s", "Vol R" },
    { ParameterIDs::secondaryProb, "Secondary Prob", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 0.3f,
      2, "", "Prob" },
    { ParameterIDs::secondaryDelay, "Secondary Delay", ParameterEntry::Kind::floating, 0.0f, 0.2f, 1.0f,
      0.08f, 3, " s", "Delay" },
    { ParameterIDs::ampScale, "Amp Scale", ParameterEntry::Kind::floating, 1.0f, 500.0f, 0.3f, 200.0f, 1, "",
      "Gain" },
    { ParameterIDs::phaseOffset, "Phase Offset", ParameterEntry::Kind::floating, 0.0f, 1.0f, 1.0f, 1.0f, 2,
      "", "Phase" },
} };

// The entry for a parameter ID (case-sensitive), or nullptr.
constexpr const ParameterEntry* findParameterEntry (std::string_view id) noexcept
{
    for (const auto& entry : parameterTable)
        if (id == entry.id)
            return &entry;

    return nullptr;
}

// A parameter's place in the table (its host index), for an ID the table holds.
constexpr size_t parameterIndex (std::string_view id) noexcept
{
    return (size_t) (findParameterEntry (id) - parameterTable.data());
}

constexpr float parameterDefault (std::string_view id) noexcept
{
    return findParameterEntry (id)->defaultValue;
}
