#include "ParameterLayout.h"

#include "ParameterTable.h"

juce::AudioProcessorValueTreeState::ParameterLayout createBlorbsParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    list.reserve (parameterTable.size());

    for (const auto& spec : parameterTable)
    {
        const juce::ParameterID id { spec.id, 0 };

        switch (spec.kind)
        {
            case ParameterSpec::Kind::floating:
                list.push_back (std::make_unique<juce::AudioParameterFloat> (
                    id, spec.name,
                    juce::NormalisableRange<float> (spec.minimum, spec.maximum, 0.0f, spec.skew),
                    spec.defaultValue));
                break;

            case ParameterSpec::Kind::integer:
                list.push_back (std::make_unique<juce::AudioParameterInt> (
                    id, spec.name, (int) spec.minimum, (int) spec.maximum, (int) spec.defaultValue));
                break;

            case ParameterSpec::Kind::boolean:
                list.push_back (
                    std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f));
                break;
        }
    }

    return { list.begin(), list.end() };
}
