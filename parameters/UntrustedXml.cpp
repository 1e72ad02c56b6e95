#include "UntrustedXml.h"
#include "Utf8Text.h"

#include <expat.h>

#include <cstring>
#include <vector>

namespace UntrustedXml
{
namespace
{
// expat hands over one element at a time; the elements are kept flat until the root closes, then
// turned into XmlElements children first, so every child is prepended in constant time.
struct Node
{
    juce::String tag;
    std::vector<std::pair<juce::String, juce::String>> attributes;
    std::vector<int> children;
};

struct Reader
{
    Reader (XML_Parser p, const Limits& l)
        : parser (p)
        , limits (l)
    {
    }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    void startElement (const XML_Char* name, const XML_Char** attributes)
    {
        if (complete || (int) open.size() >= limits.maxDepth)
            return refuse();

        auto numAttributes = 0;

        while (attributes[2 * numAttributes] != nullptr)
            ++numAttributes;

        nodeBudget -= 1 + numAttributes;

        if (numAttributes > limits.maxAttributes || nodeBudget < 0)
            return refuse();

        // expat checks its input too, but no framework string takes bytes we have not checked.
        const auto text = [] (const XML_Char* t) { return Utf8Text::toString (t, std::strlen (t)); };
        const auto tag = text (name);

        if (! tag)
            return refuse();

        Node node;
        node.tag = *tag;

        for (auto i = 0; i < numAttributes; ++i)
        {
            const auto key = text (attributes[2 * i]), value = text (attributes[2 * i + 1]);

            if (! key || ! value)
                return refuse();

            node.attributes.emplace_back (*key, *value);
        }

        const auto index = (int) nodes.size();

        if (! open.empty())
            nodes[(size_t) open.back()].children.push_back (index);

        nodes.push_back (std::move (node));
        open.push_back (index);
    }

    void endElement()
    {
        // expat still reports the end of an empty element whose start was refused.
        if (refused || open.empty())
            return;

        open.pop_back();

        // The root is whole: what follows it is not read, as the framework's parser does not.
        if (open.empty())
        {
            complete = true;
            XML_StopParser (parser, XML_FALSE);
        }
    }

    std::unique_ptr<juce::XmlElement> build (int index) const
    {
        const auto& node = nodes[(size_t) index];
        auto element = std::make_unique<juce::XmlElement> (node.tag);

        for (const auto& [name, value] : node.attributes)
            element->setAttribute (name, value);

        for (auto i = node.children.rbegin(); i != node.children.rend(); ++i)
            element->prependChildElement (build (*i).release());

        return element;
    }

    XML_Parser parser;
    const Limits& limits;
    std::vector<Node> nodes;
    std::vector<int> open;
    int nodeBudget = limits.maxNodes;
    bool refused = false, complete = false;
};

Reader& readerOf (void* userData) { return *static_cast<Reader*> (userData); }

struct ParserDeleter
{
    void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
};
} // namespace

std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes, const Limits& limits)
{
    // The framework's parser skips whitespace before the declaration; expat would refuse it.
    while (numBytes > 0 && juce::CharacterFunctions::isWhitespace (*text))
    {
        ++text;
        --numBytes;
    }

    if (numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    // The encoding given here overrides whatever the declaration claims: a state is UTF-8.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (
        XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return {};

    Reader reader (parser.get(), limits);
    XML_SetUserData (parser.get(), &reader);
    XML_SetElementHandler (
        parser.get(),
        [] (void* r, const XML_Char* name, const XML_Char** attributes)
        { readerOf (r).startElement (name, attributes); },
        [] (void* r, const XML_Char*) { readerOf (r).endElement(); });

    // A saved state never has a document type; refusing it shuts out every entity declaration.
    XML_SetStartDoctypeDeclHandler (parser.get(), [] (void* r, const XML_Char*, const XML_Char*,
                                                      const XML_Char*, int) { readerOf (r).refuse(); });

    XML_Parse (parser.get(), text, (int) numBytes, XML_TRUE);

    if (reader.refused || ! reader.complete)
        return {};

    return reader.build (0);
}

std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (storedLength <= 0)
        return {};

    // The framework reads the text as a string, which ends at the first zero byte.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, storedLength);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    return parse (text, zero != nullptr ? (size_t) (zero - text) : available);
}
} // namespace UntrustedXml
