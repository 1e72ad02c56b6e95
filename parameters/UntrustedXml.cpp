#include "UntrustedXml.h"
#include "Utf8Check.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace UntrustedXml
{
namespace
{
// expat hands over one element at a time; the elements are kept flat until the root closes, then
// nested, so no element is moved while its parent grows.
struct Node
{
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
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

        // expat checks its input too, but no reader after it takes bytes we have not checked.
        const auto text = [] (const XML_Char* t) -> std::optional<std::string>
        {
            const auto length = std::strlen (t);

            if (! Utf8Check::isValid (t, length))
                return {};

            return std::string (t, length);
        };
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

    // The depth is bounded by the limits, so the recursion is too.
    Element build (int index)
    {
        auto& node = nodes[(size_t) index];
        Element element { std::move (node.tag), std::move (node.attributes), {} };
        element.children.reserve (node.children.size());

        for (const auto child : node.children)
            element.children.push_back (build (child));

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

const std::string* Element::attribute (const std::string& name) const noexcept
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return &value;

    return nullptr;
}

std::optional<Element> parse (const char* text, size_t numBytes, const Limits& limits)
{
    // The framework's parser skips whitespace before the declaration; expat would refuse it.
    const auto isWhitespace = [] (char c) { return c == ' ' || (c >= 9 && c <= 13); };

    while (numBytes > 0 && isWhitespace (*text))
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

#if defined(__EMSCRIPTEN__)
    // WebAssembly has no entropy of the system's for expat to salt its hash tables with, and
    // Emscripten's expat stops the module looking for one. A state's bounds (its size, depth and
    // attributes) leave a chosen collision little to cost.
    XML_SetHashSalt (parser.get(), 0x9e3779b9UL);
#endif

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

std::optional<Element> fromBinary (const void* data, size_t sizeInBytes)
{
    constexpr uint32_t magicXmlNumber = 0x21324356;
    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto littleEndian = [bytes] (size_t at)
    {
        return (uint32_t) bytes[at] | ((uint32_t) bytes[at + 1] << 8) | ((uint32_t) bytes[at + 2] << 16)
               | ((uint32_t) bytes[at + 3] << 24);
    };

    if (data == nullptr || sizeInBytes <= 8 || littleEndian (0) != magicXmlNumber)
        return {};

    // The framework reads the stored length as an int and the block's size as an int.
    const auto storedLength = (int32_t) littleEndian (4);

    if (storedLength <= 0 || sizeInBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    // The framework reads the text as a string, which ends at the first zero byte.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = std::min (sizeInBytes - 8, (size_t) storedLength);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    return parse (text, zero != nullptr ? (size_t) (zero - text) : available);
}
} // namespace UntrustedXml
