#pragma once

#include <juce_core/juce_core.h>

// A file the renderer writes: made beside its target under a short temporary name of its own and
// renamed into place only when whole and on the disk (the data and the folder entry synced). The
// rename replaces a regular file, or a symbolic link's own entry, and nothing else. The temporary goes
// when this does, unless it was renamed; one a killed run left behind is named so that --clean knows
// it (".blorbs-part-HOST-PID-N", the host and process that wrote it).
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);
    ~OutputFile();

    const juce::File& file() const noexcept { return temporary; }
    const juce::File& target() const noexcept { return destination; }

    // The temporary's whole content; throws RenderError (cannot write) with the system's reason.
    void write (const void* data, size_t size) const;

    // Syncs and renames; throws RenderError (cannot write) when any step fails, as it does onto a
    // folder. The target is left as it was then.
    void commit();

    // Throws RenderError (bad input) when something other than a regular file or a link stands where
    // the file would go: a folder, a device (/dev/null too), a FIFO or a socket.
    static void checkTarget (const juce::File& target);

    // Makes `folder` and the folders above it; another process making the same ones at the same
    // time is no failure. Throws RenderError (cannot write) with the reason.
    static void createFolders (const juce::File& folder);

    // True when `target` lies inside `folder` (and is not `folder` itself), with every symbolic link
    // on either path followed as far as the path exists.
    static bool isInside (const juce::File& target, const juce::File& folder);

    // True for a temporary name of ours.
    static bool isTemporaryName (const juce::String& name);

    // Removes the temporaries under `folder` (and its folders) that a process of this host which is
    // no longer running left behind; returns how many went.
    static int removeLeftovers (const juce::File& folder);

    // Throws RenderError (cannot write) "cannot write PATH: why" from errno.
    [[noreturn]] static void failWriting (const juce::File& target, int error);

private:
    juce::File destination, temporary;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
