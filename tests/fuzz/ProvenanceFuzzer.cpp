// libFuzzer target: any bytes read as a take for --from-file give its provenance, or a one-line
// refusal; the chunk walk never reads past what the bytes hold, however large a size they claim.
#include "RenderError.h"
#include "TakeProvenance.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const auto history = TakeProvenance::findCodingHistory (in);

    if (! history)
        return 0;

    if ((size_t) history->getNumBytesAsUTF8() > size)
    {
        std::fprintf (stderr, "a coding history longer than the file\n");
        std::abort();
    }

    juce::StringArray comments;
    comments.addTokens (*history, "\r\n", "");

    try
    {
        const auto provenance = TakeProvenance::fromComments (comments, "fuzz.wav");

        if (provenance.state.isEmpty())
            std::abort();
    }
    catch (const RenderError& error)
    {
        if (error.exitCode != RenderError::badInput || error.message.containsChar ('\n'))
            std::abort();
    }

    return 0;
}
