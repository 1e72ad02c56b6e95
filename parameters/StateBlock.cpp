#include "StateBlock.h"

#include <optional>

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
// so the parameter takes its default. An element can carry "value" more than once; the first one
// that is a number counts.
void normaliseStoredValues (juce::ValueTree& newState)
{
    for (auto child : newState)
    {
        std::optional<juce::var> kept;

        while (child.hasProperty (valueProperty))
        {
            auto value = child[valueProperty];
            child.removeProperty (valueProperty, nullptr);

            if (value.isString())
                value = withBoundedExponent (value.toString());

            if (! kept && ! std::isnan ((float) value))
                kept = value;
        }

        if (kept)
            child.setProperty (valueProperty, *kept, nullptr);
    }
}

// The framework's XML parser reads past the end of text that is not valid UTF-8 (a lead byte such
// as 0xff makes it decode beyond the buffer). Such a block is not a state, so it is turned away first.
bool textIsValidUtf8 (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return true; // the framework rejects these itself

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto available = juce::jmin (length, sizeInBytes - 8);
    return available <= 0 || juce::CharPointer_UTF8::isValidString (bytes + 8, available);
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
    if (! textIsValidUtf8 (data, sizeInBytes))
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return false;

    auto newState = juce::ValueTree::fromXml (*xml);
    normaliseStoredValues (newState);
    keepUnnamedParameters (parameters, newState);
    parameters.replaceState (newState);
    return true;
}
} // namespace StateBlock
