#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// One preset of the factory bank, read from its text: a name, a one-line description and the
// parameter values that differ from the defaults.
//
//     name = Rain on a Pond
//     description = Scattered drops of every size on still water.
//     catid = RAINWatr      # how a sound library files its takes (the Universal Category System)
//     fxname = Rain on Pond # the take's short name there, without underscores
//     keywords = rain, pond, drops
//     radius = 0.002        # any parameter ID, with a value the parameter holds
struct FactoryPreset
{
    juce::String name, description;
    juce::String catId, fxName, keywords;               // optional
    std::vector<std::pair<juce::String, float>> values; // in the text's order

    // The preset, or the first fault in the text as one line ("line 3: unknown parameter 'x'").
    static std::optional<FactoryPreset> parse (const juce::String& text, juce::String& error);

    // A file-name form of the name: "Rain on a Pond" -> "rain-on-a-pond".
    juce::String slug() const;

    // The preset's value for a parameter: its own, or the parameter's default.
    float valueOf (const juce::String& parameterID) const;

    // Sets every parameter of the tree: the preset's values, and the default for all others.
    void applyTo (juce::AudioProcessorValueTreeState& parameters) const;
};

// The factory bank, built into the program from the preset files of the source tree.
namespace FactoryBank
{
const std::vector<FactoryPreset>& presets();

// By name or slug, ignoring case; nullptr when there is none.
const FactoryPreset* find (const juce::String& nameOrSlug);
} // namespace FactoryBank
