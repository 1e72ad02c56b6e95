#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A take's own text, as blorbs-render writes it into the file, in plain C++: the page in the browser
// writes the same bytes. Its settings line holds numbers as the framework prints them, as it always has.
namespace TakeText
{
// Where a take files in a sound library (its UCS fields).
struct LibraryFields
{
    std::string catId, category, subCategory, fxName, creator, source, description, keywords;
};

// A take's fields when neither a preset nor an option names them.
inline const LibraryFields defaultLibraryFields {
    "WATRBubl",      "WATER", "BUBBLES", "Bubbles", "Blorbs", "Blorbs", "A Blorbs bubble texture.",
    "bubbles, water"
};

// What made a take, carried in the file so that it can be rendered again from the file alone.
struct Provenance
{
    std::string version; // the plug-in's version string
    std::string preset;  // the factory preset's name, empty for none
    int64_t seed = 0;
    std::string settings;       // "radius=0.003 rate=0.5"
    std::string arguments;      // the options that shape the take, with its seed
    std::vector<uint8_t> state; // the plug-in's whole state block
};

// One "BLORBS_KEY=value" line per field: a FLAC's comments, a bext chunk's coding history.
std::vector<std::string> commentLines (const Provenance& provenance);

// "Blorbs 1.0.0, preset Heavy Rain, seed 7": a line for people.
std::string describe (const std::string& version, const std::string& preset, int64_t seed);

// The iXML chunk's text: the library fields in its USER block, as library tools read them.
std::string ixml (const LibraryFields& fields, const std::string& note);

// Standard base 64 with padding.
std::string base64 (const void* data, size_t size);

// A number as the framework prints one by default: six significant digits ("0.0015", "128").
std::string shortNumber (double value);

// A number as a take's arguments hold it: seventeen decimals, the trailing zeros and point dropped.
std::string optionNumber (double value);

// "radius=0.0015 rate=0.5": the values that differ from those expected (a preset's, or the
// defaults), in the table's order.
std::string changedSettings (const std::vector<float>& values, const std::vector<float>& expected);
} // namespace TakeText
