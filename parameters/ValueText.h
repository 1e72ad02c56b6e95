#pragma once

#include "ParameterTable.h"

#include <optional>
#include <string>
#include <string_view>

// A parameter's value as the panel writes it where room is short (a 48-pixel value box, the value
// bubble): the table's resolution in the unit that reads best, so 0.005 m is "5.0 mm" and 0.1 s
// "100 ms", and as a user types it back ("5mm", "0.005", "100 ms", "0.1 s"). Plain text in UTF-8,
// shared by the panel, the stand-alone's readout, the C library and the page.
namespace ValueText
{
std::string format (const ParameterEntry& entry, float value);

// The value typed, held to the parameter's range; nothing for text that is not a number in one of
// the parameter's units (the unit may be left out: the number is then in the table's own unit).
std::optional<float> parse (const ParameterEntry& entry, std::string_view typed);
} // namespace ValueText
