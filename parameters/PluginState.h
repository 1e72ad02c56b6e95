#pragma once

#include <cstdint>
#include <vector>

namespace PluginState
{
// The plug-in's state block for these values (in the parameter table's order), byte for byte as the
// plug-in saves it: the framework's binary header, then its one-line XML of the parameter tree, the
// parameters in the order of their IDs, each value as the framework stores it.
std::vector<uint8_t> written (const std::vector<float>& values);
} // namespace PluginState
