/*
 * Adds up what a command's takes will cost and refuses the command when a total is too high. add
 * is called once for each take and records its seconds, its memory and its disk use by folder.
 * check then tests the hours, the memory and the disk in that order and throws at the first one
 * exceeded, so it belongs after the last add and before rendering.
 */
#include "RenderBudget.h"

#include <filesystem>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace
{
constexpr juce::int64 overheadBytes = 64LL << 20;

// The take's folder may not have been made yet, and free space is asked of a folder that exists,
// so this climbs until it finds one. The root is its own parent, which ends the loop.
juce::File existingFolder (const juce::File& target)
{
    auto folder = target.getParentDirectory();

    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    return folder;
}

juce::String hoursText (double seconds)
{
    return juce::String (seconds / 3600.0, seconds < 36000.0 ? 1 : 0) + " hours";
}
} // namespace

juce::int64 RenderBudget::memoryFor (const RenderOptions& options, juce::int64 rendered,
                                     juce::int64 take) noexcept
{
    if (! options.needsWholeTake())
        return overheadBytes;

    const auto frameBytes = (juce::int64) options.channels * 4;
    // For 2,880,000 stereo samples, not looped, with rendered equal to take: the audio is
    // 23,040,000 bytes and the limiter 2,880,000 * (8 + 20) = 80,640,000, so 103,680,000 are held
    // before the overhead.
    const auto limiter = options.limit ? take * frameBytes + take * 20 : 0;
    const auto renderedBytes = rendered * frameBytes;

    // A loop is made from the rendered stretch, which goes before the loop is levelled.
    const auto held = options.loopSeconds
                          ? std::max (renderedBytes + take * frameBytes, take * frameBytes + limiter)
                          : renderedBytes + limiter;
    return held + overheadBytes;
}

juce::int64 RenderBudget::diskFor (const RenderOptions& options, juce::int64 take) noexcept
{
    if (RenderOptions::isFlac (options.format))
        return 0;

    // 48,000 stereo samples at 24 bits are 48,000 * 2 * 3 = 288,000 bytes, and 353,536 with the 64
    // KiB.
    return take * options.channels * (RenderOptions::bitsPerSample (options.format) / 8) + (64LL << 10);
}

void RenderBudget::add (const RenderOptions& options, juce::int64 rendered, juce::int64 take,
                        const juce::File& target)
{
    seconds += (double) rendered / options.sampleRate;
    memory.push_back (memoryFor (options, rendered, take));
    diskByFolder[existingFolder (target).getFullPathName()] += diskFor (options, take);
}

juce::int64 RenderBudget::memoryAvailable()
{
    auto bytes = (juce::int64) juce::SystemStats::getMemorySizeInMegabytes() << 20;
#ifndef _WIN32
    for (const auto resource : { RLIMIT_AS, RLIMIT_DATA })
    {
        rlimit limit {};

        // The soft limit is the one the system enforces; the lowest of the figures wins.
        if (getrlimit (resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            bytes = std::min (bytes, (juce::int64) limit.rlim_cur);
    }
#endif
    return bytes;
}

juce::String RenderBudget::bytesText (juce::int64 bytes)
{
    const char* units[] = { "bytes", "kB", "MB", "GB", "TB", "PB" };
    auto value = (double) bytes;
    auto unit = 0;

    while (value >= 1000.0 && unit < 5)
        value /= 1000.0, ++unit;

    return unit == 0 ? juce::String (bytes) + " bytes"
                     : juce::String (value, value < 10.0    ? 2
                                            : value < 100.0 ? 1
                                                            : 0)
                           + " " + units[unit];
}

void RenderBudget::check (int parallel) const
{
    if (seconds > mostHours * 3600.0)
        throw RenderError { "this renders " + hoursText (seconds) + " of audio, more than the "
                                + juce::String ((int) mostHours) + " hours one command may (split it up)",
                            RenderError::badInput };

    // The largest takes may all be held at once, one on each render thread.
    auto sorted = memory;
    // A copy is sorted, largest first. Takes of 1, 3 and 2 GB on two threads need 3 + 2 = 5 GB; a
    // `parallel` of zero still counts one take.
    std::sort (sorted.begin(), sorted.end(), std::greater<>());
    juce::int64 needed = 0;

    for (size_t i = 0; i < std::min (sorted.size(), (size_t) std::max (1, parallel)); ++i)
        needed += sorted[i];

    if (const auto available = memoryAvailable(); needed > available)
        throw RenderError { "a take held whole (a loop, a loudness, a fade) needs " + bytesText (needed)
                                + " of memory here, more than the " + bytesText (available)
                                + " this process may use",
                            RenderError::badInput };

    for (const auto& [folder, bytes] : diskByFolder)
    {
        const auto free = juce::File (folder).getBytesFreeOnVolume();

        // getBytesFreeOnVolume gives 0 when it cannot tell, so a 0 is not held against the
        // command. FLAC takes add 0 bytes and so cannot fail here.
        if (bytes > 0 && free > 0 && bytes > free)
            throw RenderError { "the takes need " + bytesText (bytes) + " on the disk of " + folder
                                    + ", which has " + bytesText (free) + " free",
                                RenderError::badInput };
    }
}
