#pragma once

#include <juce_core/juce_core.h>

// A file the renderer writes: made beside its target under a temporary name and renamed into place
// only when whole. The rename replaces a file, or a symbolic link's own entry, and never a folder or
// the file a link points to; the temporary goes when this does, unless it was renamed.
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);

    const juce::File& file() const noexcept { return temporary.getFile(); }
    const juce::File& target() const noexcept { return temporary.getTargetFile(); }

    // Throws RenderError (cannot write) when the rename fails, as it does onto a folder.
    void commit() const;

    // Throws RenderError (bad input) when a folder stands where the file would go.
    static void checkTarget (const juce::File& target);

    // True when `target` lies inside `folder` (and is not `folder` itself), with every symbolic link
    // on either path followed as far as the path exists.
    static bool isInside (const juce::File& target, const juce::File& folder);

private:
    juce::TemporaryFile temporary;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
