#include "Utf8Text.h"

#include "Utf8Check.h"

#include <cstring>

namespace Utf8Text
{
std::optional<juce::String> toString (const void* data, size_t numBytes)
{
    if (! Utf8Check::isValid (data, numBytes) || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto* text = static_cast<const char*> (data);
    return juce::String::fromUTF8 (text, (int) strnlen (text, numBytes));
}

std::optional<juce::StringArray> arguments (int argc, const char* const* argv)
{
    juce::StringArray checked;

    for (int i = 1; i < argc; ++i)
    {
        auto argument = toString (argv[i], std::strlen (argv[i]));

        if (! argument)
            return {};

        checked.add (*argument);
    }

    return checked;
}
} // namespace Utf8Text
