#include "ParameterLayout.h"

#include "ParameterRange.h"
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
            {
                // A skewed range maps through our own power, the same bits on every system; the
                // framework's goes through the C library's.
                juce::NormalisableRange<float> range (entry.minimum, entry.maximum, 0.0f, entry.skew);

                if (entry.skew != 1.0f)
                    range = juce::NormalisableRange<float> (
                        entry.minimum, entry.maximum,
                        [&entry] (float, float, float p) { return ParameterRange::rangeFrom (entry, p); },
                        [&entry] (float, float, float v) { return ParameterRange::rangeTo (entry, v); });

                // Told for whoever reads it; the functions do the mapping.
                range.skew = entry.skew;

                list.push_back (
                    std::make_unique<juce::AudioParameterFloat> (id, entry.name, range, entry.defaultValue));
            }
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
