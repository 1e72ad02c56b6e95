// libFuzzer target: any text read as a job file gives a list of takes that each have a file inside
// the job's folder, or a one-line refusal naming the line; nothing renders.
#include "OutputFile.h"
#include "RenderJob.h"
#include "processor/BlorbsAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Made here, so the framework's shutdown list outlives the fixture that empties it at exit.
    BlorbsAudioProcessor first;
    juce::TemporaryFile folder { "blorbs-job-fuzz" };

    Fixture() { folder.getFile().createDirectory(); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& f = fixture();

    try
    {
        const auto job = RenderJob::fromBytes (data, size, f.folder.getFile(), "fuzz.job");

        for (const auto& take : job.takes())
        {
            if (take.options == nullptr || take.score == nullptr || ! (take.seconds >= 0.0)
                || take.seconds > RenderScore::maxSeconds + 3.0
                || ! OutputFile::isInside (take.target, f.folder.getFile()))
            {
                std::fprintf (stderr, "a take of %g s at %s\n", take.seconds,
                              take.target.getFullPathName().toRawUTF8());
                std::abort();
            }
        }
    }
    catch (const RenderError& error)
    {
        if (error.exitCode != RenderError::badInput || error.message.containsChar ('\n')
            || ! error.message.startsWith ("fuzz.job"))
        {
            std::fprintf (stderr, "%s\n", error.message.toRawUTF8());
            std::abort();
        }
    }

    return 0;
}
