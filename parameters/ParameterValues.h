#pragma once

#include "ParameterTable.h"
#include "UntrustedXml.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

// The 26 parameters as the plug-in's parameter tree holds them, without the framework: each one's own
// stored value and the value the voices read, changed by the same steps a host's edit, a preset and a
// restored state take there, so every face plays the plug-in's values. JUCE 8's tree keeps the value
// the voices read when a new one is within a float step of it, where JUCE 7's takes every new value;
// the build says which framework the plug-in beside it has (BLORBS_NEAR_VALUES_STICK).
class ParameterValues
{
public:
    ParameterValues() noexcept;

    // What the voices read, in the table's order.
    const std::array<float, parameterTable.size()>& values() const noexcept { return voiceValues; }
    float valueOf (size_t index) const noexcept { return voiceValues[index]; }

    // An edit to a value: set through its position, as a host or a tool sets it.
    void set (size_t index, float value) noexcept;

    // A host's automation: a position from 0 to 1, and the position a parameter reports.
    void setPosition (size_t index, float normalised) noexcept;
    float position (size_t index) const noexcept;

    // A preset's values, and every other parameter's default, each set only where it changes.
    void applyPreset (const std::vector<std::pair<size_t, float>>& values) noexcept;

    // A saved state's root element, as the plug-in restores it; false (and nothing changed) when it is
    // not this plug-in's state.
    bool applyState (const UntrustedXml::Element& root);

private:
    void setFromState (size_t index, float value) noexcept;

    std::array<float, parameterTable.size()> stored {}, voiceValues {};
    std::array<bool, parameterTable.size()> changed {};
};
