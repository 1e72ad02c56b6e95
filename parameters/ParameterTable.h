#pragma once

#include "ParameterIDs.h"

#include <array>
#include <string_view>

// The instrument's 26 parameters as data, in host index order.
struct ParameterSpec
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
    int decimals;     // shown after the point, as the readout and the value bubble show it
    const char* unit; // after the number: " s", " m", " bubbles", or nothing

    // True when the parameter can hold this value: within its range in its own float terms, so a
    // typed "0.002" is the minimum 0.002f.
    constexpr bool holds (float value) const noexcept { return value >= minimum && value <= maximum; }
};

inline constexpr std::array<ParameterSpec, 26> parameterTable { {
    { ParameterIDs::radius, "Radius", ParameterSpec::Kind::floating, 0.00015f, 0.02f, 0.3f, 0.005f, 4, " m" },
    { ParameterIDs::radiusBW, "Radius BW", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.3f, 2, "" },
    { ParameterIDs::depth, "Depth", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.5f, 2, "" },
    { ParameterIDs::depthBW, "Depth BW", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.2f, 2, "" },
    { ParameterIDs::pitchRise, "Pitch Rise", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.5f, 2, "" },
    { ParameterIDs::rate, "Rate", ParameterSpec::Kind::floating, 0.002f, 2.0f, 0.5f, 0.1f, 3, " s" },
    { ParameterIDs::rateBW, "Rate BW", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.3f, 2, "" },
    { ParameterIDs::brightness, "Bright", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.5f, 2, "" },
    { ParameterIDs::width, "Width", ParameterSpec::Kind::floating, 0.0f, 1.5f, 1.0f, 0.5f, 2, "" },
    { ParameterIDs::field, "Field", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.5f, 2, "" },
    { ParameterIDs::secondaryEvent, "Secondary", ParameterSpec::Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 2,
      "" },
    { ParameterIDs::modAttack, "Mod Attack", ParameterSpec::Kind::floating, 0.001f, 5.0f, 0.5f, 0.01f, 3,
      " s" },
    { ParameterIDs::modDecay, "Mod Decay", ParameterSpec::Kind::floating, 0.001f, 5.0f, 0.5f, 0.5f, 3, " s" },
    { ParameterIDs::modSustain, "Mod Sustain", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.7f, 2, "" },
    { ParameterIDs::modRelease, "Mod Release", ParameterSpec::Kind::floating, 0.001f, 5.0f, 0.5f, 1.0f, 3,
      " s" },
    { ParameterIDs::modAmount, "Mod Amount", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.0f, 2, "" },
    { ParameterIDs::maxBlorbs, "CPU", ParameterSpec::Kind::integer, 1.0f, 128.0f, 1.0f, 32.0f, 0,
      " bubbles" },
    { ParameterIDs::masterVol, "Volume", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.5f, 2, "" },
    { ParameterIDs::volAttack, "Vol Attack", ParameterSpec::Kind::floating, 0.001f, 2.0f, 0.5f, 0.01f, 3,
      " s" },
    { ParameterIDs::volDecay, "Vol Decay", ParameterSpec::Kind::floating, 0.001f, 5.0f, 0.5f, 0.2f, 3, " s" },
    { ParameterIDs::volSustain, "Vol Sustain", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 1.0f, 2, "" },
    { ParameterIDs::volRelease, "Vol Release", ParameterSpec::Kind::floating, 0.001f, 10.0f, 0.5f, 1.0f, 3,
      " s" },
    { ParameterIDs::secondaryProb, "Secondary Prob", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.3f, 2,
      "" },
    { ParameterIDs::secondaryDelay, "Secondary Delay", ParameterSpec::Kind::floating, 0.0f, 0.2f, 1.0f, 0.08f,
      3, " s" },
    { ParameterIDs::ampScale, "Amp Scale", ParameterSpec::Kind::floating, 1.0f, 500.0f, 0.3f, 200.0f, 1, "" },
    { ParameterIDs::phaseOffset, "Phase Offset", ParameterSpec::Kind::floating, 0.0f, 1.0f, 1.0f, 1.0f, 2,
      "" },
} };

// The entry for a parameter ID (case-sensitive), or nullptr.
constexpr const ParameterSpec* findParameterSpec (std::string_view id) noexcept
{
    for (const auto& entry : parameterTable)
        if (id == entry.id)
            return &entry;

    return nullptr;
}

// A parameter's place in the table (its host index), for an ID the table holds.
constexpr size_t parameterIndex (std::string_view id) noexcept
{
    return (size_t) (findParameterSpec (id) - parameterTable.data());
}

constexpr float parameterDefault (std::string_view id) noexcept
{
    return findParameterSpec (id)->defaultValue;
}
