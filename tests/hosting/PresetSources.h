#pragma once

#include "parameters/ParameterTable.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The factory presets' source files read with a few lines of the tests' own ("key = value", "#"
// comments), so that what a host loads is compared with the text, not with our own reader.
struct PresetSource
{
    std::string name, slug; // slug: the file name "NN-<slug>.txt" without number and extension
    std::map<std::string, float> values;

    float valueOf (const ParameterEntry& entry) const
    {
        const auto it = values.find (entry.id);
        return it != values.end() ? it->second : entry.defaultValue;
    }
};

inline std::vector<PresetSource> presetSources (const std::filesystem::path& folder)
{
    std::vector<PresetSource> result;

    for (const auto& file : std::filesystem::directory_iterator (folder))
    {
        if (file.path().extension() != ".txt")
            continue;

        PresetSource preset;
        preset.slug = file.path().stem().string().substr (3);
        std::ifstream in (file.path());

        for (std::string line; std::getline (in, line);)
        {
            line = line.substr (0, line.find ('#'));
            const auto eq = line.find ('=');

            if (eq == std::string::npos)
                continue;

            std::istringstream key (line.substr (0, eq)), value (line.substr (eq + 1));
            std::string id;
            key >> id;

            if (id == "name")
                std::getline (value >> std::ws, preset.name);
            else if (float number = 0.0f; findParameterEntry (id) != nullptr && value >> number)
                preset.values[id] = number;
        }

        while (! preset.name.empty() && std::isspace ((unsigned char) preset.name.back()))
            preset.name.pop_back();

        result.push_back (preset);
    }

    return result;
}
