#pragma once

#include <juce_core/juce_core.h>

// What made a take, carried in the file itself (a WAV's bext chunk, a FLAC's Vorbis comments) so the
// take can be rendered again from the file alone.
struct TakeProvenance
{
    juce::String version; // the plug-in's version string
    juce::String preset;  // the factory preset's name, empty for none
    juce::int64 seed = 0;
    juce::String settings;   // "radius=0.003 rate=0.5": the values that differ from the preset's
    juce::String arguments;  // the options that shape the take, with its seed
    juce::MemoryBlock state; // the processor's whole state block

    // One "BLORBS_KEY=value" line per field: a FLAC's comments, a bext chunk's coding history.
    juce::StringArray toComments() const;
    juce::String describe() const; // a line for people: version, preset, seed

    // From the comment lines; throws RenderError naming `source` when a field is missing or bad.
    static TakeProvenance fromComments (const juce::StringArray& comments, const juce::String& source);

    // Reads a take written by blorbs-render; throws RenderError (bad input) for anything else.
    static TakeProvenance read (const juce::File& take);

    // The bext chunk's coding history in a WAV file's bytes, or nothing: a bounded walk of the
    // file's chunks that trusts no size it reads. `notText` is set when there is one but it is not
    // UTF-8 text.
    static std::optional<juce::String> findCodingHistory (juce::InputStream& in, bool* notText = nullptr);
};
