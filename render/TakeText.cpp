#include "TakeText.h"

#include "parameters/ParameterTable.h"
#include "parameters/StoredNumber.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
std::string escaped (const std::string& text)
{
    std::string out;

    for (const auto c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string (1, c);

    return out;
}
} // namespace

namespace TakeText
{
std::vector<std::string> commentLines (const Provenance& p)
{
    return { "BLORBS_VERSION=" + p.version,
             "BLORBS_PRESET=" + p.preset,
             "BLORBS_SEED=" + std::to_string (p.seed),
             "BLORBS_SETTINGS=" + p.settings,
             "BLORBS_ARGUMENTS=" + p.arguments,
             "BLORBS_STATE=" + base64 (p.state.data(), p.state.size()) };
}

std::string describe (const std::string& version, const std::string& preset, int64_t seed)
{
    return "Blorbs " + version + ", " + (preset.empty() ? std::string ("no preset") : "preset " + preset)
           + ", seed " + std::to_string (seed);
}

std::string ixml (const LibraryFields& f, const std::string& note)
{
    const auto element = [] (const char* tag, const std::string& text)
    { return std::string ("<") + tag + ">" + escaped (text) + "</" + tag + ">"; };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>" + element ("IXML_VERSION", "2.10")
           + element ("PROJECT", f.source) + element ("NOTE", note) + "<USER>" + element ("CATID", f.catId)
           + element ("CATEGORY", f.category) + element ("SUBCATEGORY", f.subCategory)
           + element ("CATEGORYFULL", f.category + "-" + f.subCategory) + element ("FXNAME", f.fxName)
           + element ("DESCRIPTION", f.description) + element ("KEYWORDS", f.keywords)
           + element ("DESIGNER", f.creator) + element ("LIBRARY", f.source)
           + element ("CREATORID", f.creator) + element ("SOURCEID", f.source)
           + element ("EMBEDDER", "Blorbs") + "</USER></BWFXML>\n";
}

std::string base64 (const void* data, size_t size)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = static_cast<const uint8_t*> (data);
    std::string out;
    out.reserve ((size + 2) / 3 * 4);

    for (size_t i = 0; i < size; i += 3)
    {
        const auto left = size - i;
        const auto group = (uint32_t) bytes[i] << 16 | (left > 1 ? (uint32_t) bytes[i + 1] << 8 : 0u)
                           | (left > 2 ? (uint32_t) bytes[i + 2] : 0u);
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        out += left > 1 ? digits[(group >> 6) & 63] : '=';
        out += left > 2 ? digits[group & 63] : '=';
    }

    return out;
}

std::string shortNumber (double value) { return StoredNumber::printed ("%.*g", 6, value); }

std::string optionNumber (double value)
{
    auto text = StoredNumber::printed ("%.*f", 17, value);
    text.erase (text.find_last_not_of ('0') + 1);

    if (! text.empty() && text.back() == '.')
        text.pop_back();

    return text;
}

std::string changedSettings (const std::vector<float>& values, const std::vector<float>& expected)
{
    std::string line;

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& entry = parameterTable[i];

        // Presets reach the tree through the normalised range, a float step or so from their text.
        if (std::abs (values[i] - expected[i]) > 1.0e-6f * (entry.maximum - entry.minimum))
            line +=
                (line.empty() ? "" : " ") + std::string (entry.id) + "=" + shortNumber ((double) values[i]);
    }

    return line;
}
} // namespace TakeText
