#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Reads XML that comes from outside (a saved state) through expat into plain elements: no recursion,
// no document type, bounded depth and size, every name and value checked as UTF-8 by our own code.
namespace UntrustedXml
{
struct Limits
{
    int maxDepth = 8;       // a state is two levels deep
    int maxNodes = 1 << 16; // elements plus attributes; a state has 53
    int maxAttributes = 64; // on one element; a PARAM has two
};

// An element as the framework's parser would build it: its text content is dropped (a value tree has
// none), its attributes kept in document order.
struct Element
{
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Element> children;

    // The attribute's value, or nullptr.
    const std::string* attribute (const std::string& name) const noexcept;
};

// The document's root element, or nothing when the text is not well-formed XML, declares a document
// type, or goes beyond the limits. Whatever follows the root element is ignored, as the framework's
// parser does.
std::optional<Element> parse (const char* text, size_t numBytes, const Limits& limits = {});

// The framework's binary XML block (magic "VC2!", length, UTF-8 text) read as
// juce::AudioProcessor::getXmlFromBinary reads it, with the text going through parse().
std::optional<Element> fromBinary (const void* data, size_t sizeInBytes);
} // namespace UntrustedXml
