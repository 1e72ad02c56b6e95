#pragma once

#include <cstddef>
#include <vector>

// A uniform-draw source that plays back a script and counts what was drawn.
class ScriptedDraws
{
public:
    explicit ScriptedDraws (std::vector<float> scriptToUse = {}, float afterScript = 0.5f)
        : script (std::move (scriptToUse))
        , fallback (afterScript)
    {
    }

    float nextFloat() noexcept
    {
        const auto value = count < script.size() ? script[count] : fallback;
        ++count;
        return value;
    }

    std::size_t count = 0;

private:
    std::vector<float> script;
    float fallback;
};
