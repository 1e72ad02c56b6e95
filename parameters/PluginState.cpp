/*
 * Builds a saved-state block by hand: it sorts the table's indices by ID, writes one PARAM element
 * for each and puts an eight-byte header before the text.
 */
#include "PluginState.h"

#include "ParameterTable.h"
#include "StoredNumber.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace PluginState
{
std::vector<uint8_t> written (const std::vector<float>& values)
{
    std::vector<size_t> order (parameterTable.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;

    std::sort (order.begin(), order.end(),
               [] (size_t a, size_t b)
               { return std::strcmp (parameterTable[a].id, parameterTable[b].id) < 0; });
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>";

    // i indexes the table and values alike, so values must hold at least as many entries as
    // parameterTable.
    for (const auto i : order)
        xml += std::string ("<PARAM id=\"") + parameterTable[i].id + "\" value=\""
               + StoredNumber::stored ((double) values[i]) + "\"/>";

    xml += "</Parameters>";

    // The framework's header: a magic word, then the text's size; a terminating zero after the text.
    const auto length = (uint32_t) xml.size();
    std::vector<uint8_t> block { 'V', 'C', '2', '!' };

    // Lowest byte first: a length of 300 becomes 44, 1, 0, 0.
    for (int k = 0; k < 4; ++k)
        block.push_back ((uint8_t) (length >> (8 * k)));

    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}
} // namespace PluginState
