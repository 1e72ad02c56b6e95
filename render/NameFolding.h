#pragma once

#include <juce_core/juce_core.h>

// A name as the most forgiving file system compares it: Windows' and exFAT's case-blindness and
// dropped trailing dots and spaces, and macOS's equal treatment of a composed "é" and "e" followed
// by a combining accent. From our own tables (scripts/unicode-tables), the same on every system.
namespace NameFolding
{
// Canonically decomposed with its combining marks in canonical order, lower-cased, trailing dots and
// spaces dropped.
juce::String fold (const juce::String& name);
} // namespace NameFolding
