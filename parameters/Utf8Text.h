#pragma once

#include "Utf8Check.h"

#include <juce_core/juce_core.h>

#include <optional>

// Strict UTF-8 for bytes from outside, checked before any framework string sees them: the
// framework's strings trust their bytes, and its own check is looser in some versions.
namespace Utf8Text
{
// True when the bytes are well-formed UTF-8 (Utf8Check's rules).
inline bool isValid (const void* data, size_t numBytes) noexcept
{
    return Utf8Check::isValid (data, numBytes);
}

// The bytes as a string when they are valid (a zero byte ends it, as it ends any framework string).
std::optional<juce::String> toString (const void* data, size_t numBytes);

// A program's arguments after its name, each checked; nothing when one of them is not UTF-8.
std::optional<juce::StringArray> arguments (int argc, const char* const* argv);
} // namespace Utf8Text
