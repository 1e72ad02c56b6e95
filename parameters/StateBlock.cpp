#include "StateBlock.h"

#include "UntrustedXml.h"

namespace StateBlock
{
namespace
{
const juce::Identifier paramType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };

// The framework would give a parameter that the restored tree does not name its default value, and
// its fresh child no value at all; naming it with its current value keeps that value, now and in the
// next saved block.
void keepUnnamedParameters (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& newState)
{
    for (auto* parameter : parameters.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (newState.getChildWithProperty (idProperty, ranged->paramID).isValid())
                continue;

            juce::ValueTree child (paramType);
            child.setProperty (idProperty, ranged->paramID, nullptr);
            child.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            newState.appendChild (child, nullptr);
        }
    }
}
// The framework's number parser adds up exponent digits in an int, which overflows (undefined
// behaviour) on an exponent of ten digits or more. Beyond four significant digits every exponent
// means an infinite or a zero value anyway, so it is written as 999 before anything parses it.
juce::String withBoundedExponent (const juce::String& text)
{
    const auto s = text.toStdString();
    const auto n = s.size();
    const auto digitAt = [&s, n] (size_t i) { return i < n && s[i] >= '0' && s[i] <= '9'; };
    size_t i = 0;

    while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;

    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;

    while (digitAt (i))
        ++i;

    if (i < n && s[i] == '.')
        for (++i; digitAt (i); ++i)
        {
        }

    if (i >= n || (s[i] != 'e' && s[i] != 'E'))
        return text;

    if (++i < n && (s[i] == '+' || s[i] == '-'))
        ++i;

    const auto exponentStart = i;

    while (i < n && s[i] == '0')
        ++i;

    const auto significant = i;

    while (digitAt (i))
        ++i;

    if (i - significant <= 4)
        return text;

    return juce::String (s.substr (0, exponentStart) + "999" + s.substr (i));
}

// The framework clamps any number into its parameter's range but passes NaN straight through, and a
// NaN parameter silences the voice for good. A stored value that is not a number counts as missing,
// so the parameter takes its default.
void normaliseStoredValues (juce::ValueTree& newState)
{
    for (auto child : newState)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        auto value = child[valueProperty];

        if (value.isString())
            value = withBoundedExponent (value.toString());

        if (std::isnan ((float) value))
            child.removeProperty (valueProperty, nullptr);
        else
            child.setProperty (valueProperty, value, nullptr);
    }
}

// A "base64:" attribute becomes a binary property whose stated size the framework allocates
// unchecked (a few bytes can ask for gigabytes); a saved state never has one.
bool carriesBinaryProperties (const juce::XmlElement& element)
{
    for (auto i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).startsWith ("base64:"))
            return true;

    for (const auto* child : element.getChildIterator())
        if (carriesBinaryProperties (*child))
            return true;

    return false;
}
} // namespace

void write (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

bool read (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
{
    // The block comes from outside: its text never reaches the framework's own XML parser, which
    // recurses per level, expands entities and can loop forever on malformed markup.
    const auto xml = UntrustedXml::fromBinary (data, sizeInBytes);
    return xml != nullptr && apply (parameters, *xml);
}

bool apply (juce::AudioProcessorValueTreeState& parameters, const juce::XmlElement& xml)
{
    if (! xml.hasTagName (parameters.state.getType()) || carriesBinaryProperties (xml))
        return false;

    auto newState = juce::ValueTree::fromXml (xml);
    normaliseStoredValues (newState);
    keepUnnamedParameters (parameters, newState);
    parameters.replaceState (newState);
    return true;
}
} // namespace StateBlock
