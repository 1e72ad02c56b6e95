#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Every file one command reads and writes, held against each other before anything renders. Two
// outputs meet when the most forgiving file system would make them one file (case folded, trailing
// dots and spaces dropped, links in the folders followed); an output meets an input when it is the
// same file (device and inode, where it exists) or would be on such a system.
class OutputPlan
{
public:
    // `what` names the file in a message: "-o a.wav", "t.job:3: -o take.wav", "--midi n.mid".
    void addInput (const juce::File& file, const juce::String& what);
    // `named` is the part of the path the command names (a job's take relative to its folder, or
    // the file name): each of its names must be one every system can hold.
    void addOutput (const juce::File& file, const juce::String& what, const juce::String& named = {});

    // Throws RenderError (bad input) naming both for the first two that meet, and for an output whose
    // place holds a folder, a device, a FIFO or a socket.
    void check() const;

    // Why Windows (or any system) could not hold `name` as a file or folder name, or nothing: a
    // device name (CON, NUL.wav, COM1.txt), a character Windows forbids, a trailing dot or space, more
    // than 255 UTF-16 units or UTF-8 bytes.
    static juce::String portabilityProblem (const juce::String& name);

    // The path as a case-blind disk would see it: the folder resolved through its links, every
    // name lower-cased with its trailing dots and spaces dropped.
    static juce::String foldedKey (const juce::File& file);

private:
    struct Entry
    {
        juce::File file;
        juce::String what, key, named;
    };

    std::vector<Entry> inputs, outputs;
};
