#pragma once

#include <juce_core/juce_core.h>

// A file the renderer reads (a job, MIDI, a state, a take): only a regular file, checked before it
// is opened, since opening a FIFO blocks until a writer comes and a device can be read for ever.
namespace InputFile
{
// Throws RenderError (bad input) "OPTION: cannot read PATH: why" unless `file` is a regular file
// (or a link to one).
void check (const juce::File& file, const juce::String& option);

// The whole of a regular file of at most `limit` bytes; "OPTION: PATH is longer than ..." past it.
// Reads at most `limit` + 1 bytes whatever the file claims, so a file that grows meanwhile is
// still bounded.
juce::MemoryBlock read (const juce::File& file, const juce::String& option, juce::int64 limit,
                        const juce::String& limitText);
} // namespace InputFile
