// libFuzzer target: any bytes read as the renderer's --midi file give a score of finite, bounded
// event times or a one-line refusal, never a crash or a hang.
#include "RenderScore.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);

    try
    {
        const auto score = RenderScore::fromMidiFile (in, "fuzz.mid", 48000.0, std::nullopt);
        const auto limit = RenderScore::maxSeconds * 48000.0;

        for (const auto* holder : score.events)
        {
            const auto t = holder->message.getTimeStamp();

            if (! (t >= 0.0 && t <= limit) || holder->message.isMetaEvent())
            {
                std::fprintf (stderr, "event at %g samples\n", t);
                std::abort();
            }
        }

        if (score.totalSamples < 0 || (double) score.totalSamples > limit + 3.0 * 48000.0)
        {
            std::fprintf (stderr, "take of %lld samples\n", (long long) score.totalSamples);
            std::abort();
        }
    }
    catch (const RenderError& error)
    {
        if (error.exitCode != RenderError::badInput || error.message.containsChar ('\n'))
            std::abort();
    }

    return 0;
}
