#pragma once

#include "RenderOptions.h"

#include <map>

// What a command will need, worked out from its options before a sample is rendered: the audio it
// renders (one command renders at most mostHours of it), the memory a take held whole takes (a loop,
// a loudness, a fade: 4 bytes a sample and channel, and more for a loop and for the limiter), and
// the disk its WAV takes fill, against what the machine and the file systems have.
class RenderBudget
{
public:
    static constexpr double mostHours = 1000.0;

    // One take: `rendered` samples made, `take` samples written to `target`.
    void add (const RenderOptions& options, juce::int64 rendered, juce::int64 take, const juce::File& target);

    // Throws RenderError (bad input) with the figure and the limit; `parallel` takes render at once.
    void check (int parallel) const;

    // The bytes of memory a take holds at its largest: the whole take, a loop beside the stretch it
    // comes from, the limiter's copy and its three envelopes (20 bytes a sample); 64 MiB besides.
    static juce::int64 memoryFor (const RenderOptions& options, juce::int64 rendered,
                                  juce::int64 take) noexcept;

    // A WAV take's size on disk at most (its audio and 64 KiB of chunks); 0 for FLAC, whose size the
    // encoder finds only as it goes (it is never above the WAV's).
    static juce::int64 diskFor (const RenderOptions& options, juce::int64 take) noexcept;

    // The memory this process may use: the machine's, or less where a limit is set on it.
    static juce::int64 memoryAvailable();

    // "5.53 GB", "64.0 MB": decimal units, three figures.
    static juce::String bytesText (juce::int64 bytes);

private:
    double seconds = 0.0;
    std::vector<juce::int64> memory;
    std::map<juce::String, juce::int64> diskByFolder; // by the nearest folder that exists
};
