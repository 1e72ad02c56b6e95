#include "ParameterLayout.h"

#include "ParameterTable.h"

juce::AudioProcessorValueTreeState::ParameterLayout createBlorbsParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    list.reserve (parameterTable.size());

    for (const auto& entry : parameterTable)
    {
        const juce::ParameterID id { entry.id, 0 };

        switch (entry.kind)
        {
            case ParameterEntry::Kind::floating:
                list.push_back (std::make_unique<juce::AudioParameterFloat> (
                    id, entry.name,
                    juce::NormalisableRange<float> (entry.minimum, entry.maximum, 0.0f, entry.skew),
                    entry.defaultValue));
                break;

            case ParameterEntry::Kind::integer:
                list.push_back (std::make_unique<juce::AudioParameterInt> (
                    id, entry.name, (int) entry.minimum, (int) entry.maximum, (int) entry.defaultValue));
                break;

            case ParameterEntry::Kind::boolean:
                list.push_back (
                    std::make_unique<juce::AudioParameterBool> (id, entry.name, entry.defaultValue > 0.5f));
                break;
        }
    }

    return { list.begin(), list.end() };
}
