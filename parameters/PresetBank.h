#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The factory bank as plain values, read without the framework from the same preset texts the build
// compiles in (the build checks every one, so they are read as trusted).
namespace PresetBank
{
struct Preset
{
    std::string name, slug;
    std::vector<std::pair<size_t, float>> values; // table index and value, in the text's order
};

const std::vector<Preset>& presets();

// A name's slug, its file name: its letters and digits in lower case, each run of anything else one
// hyphen, none at either end ("Rain on a Pond" is "rain-on-a-pond").
std::string slugOf (std::string_view name);

// By name or slug, ignoring ASCII case; nullptr when there is none.
const Preset* find (std::string_view nameOrSlug);
} // namespace PresetBank
