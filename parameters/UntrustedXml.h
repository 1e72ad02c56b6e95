#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reads XML that comes from outside (a saved state) into the juce::XmlElement the framework's
// parser would have built, through expat: no recursion, no document type, bounded depth and size.
namespace UntrustedXml
{
struct Limits
{
    int maxDepth = 8;       // a state is two levels deep
    int maxNodes = 1 << 16; // elements plus attributes; a state has 53
    int maxAttributes = 64; // on one element; a PARAM has two
};

// The document's root element, or nullptr when the text is not well-formed XML, declares a
// document type, or goes beyond the limits. Text content is dropped (a value tree has none), and
// whatever follows the root element is ignored, as the framework's parser does.
std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes, const Limits& limits = {});

// The framework's binary XML block (magic "VC2!", length, UTF-8 text) read as
// juce::AudioProcessor::getXmlFromBinary reads it, with the text going through parse().
std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);
} // namespace UntrustedXml
