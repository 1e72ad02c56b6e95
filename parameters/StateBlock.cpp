#include "StateBlock.h"

#include "StoredNumber.h"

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
// Every stored number is read by our own reader (the framework's own differs between systems: on
// Windows it parses decimals itself, a step off here and there) and handed on as the number. The
// framework clamps any number into its parameter's range but passes NaN straight through, and a NaN
// parameter silences the voice for good: a stored value that is not a number counts as missing, so
// the parameter takes its default.
void normaliseStoredValues (juce::ValueTree& newState)
{
    for (auto child : newState)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        const auto& stored = child[valueProperty];
        const auto value =
            stored.isString()
                ? StoredNumber::read (StoredNumber::withBoundedExponent (stored.toString().toStdString()))
                : (double) stored;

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
    if (sizeInBytes <= 0)
        return false;

    const auto element = UntrustedXml::fromBinary (data, (size_t) sizeInBytes);
    return element && apply (parameters, *toXmlElement (*element));
}

std::unique_ptr<juce::XmlElement> toXmlElement (const UntrustedXml::Element& element)
{
    auto xml = std::make_unique<juce::XmlElement> (
        juce::String::fromUTF8 (element.tag.data(), (int) element.tag.size()));

    for (const auto& [name, value] : element.attributes)
        xml->setAttribute (juce::String::fromUTF8 (name.data(), (int) name.size()),
                           juce::String::fromUTF8 (value.data(), (int) value.size()));

    // Prepended from the last, so each child costs the same whatever the count.
    for (auto child = element.children.rbegin(); child != element.children.rend(); ++child)
        xml->prependChildElement (toXmlElement (*child).release());

    return xml;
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
