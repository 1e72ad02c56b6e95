// The renderer's batch mode: seconds of audio rendered per second of wall time for a job of twenty
// takes, on one worker and on two.
#include "RenderJob.h"

#include <benchmark/benchmark.h>

namespace
{
void batchJob (benchmark::State& state)
{
    const auto workers = (int) state.range (0);
    juce::TemporaryFile folder ("blorbs-batch-bench");
    folder.getFile().createDirectory();
    const auto job =
        RenderJob::parse ("--seed 1 --variations 20 --length 3 -o take.wav\n", folder.getFile(), "bench.job");
    const std::atomic<bool> cancelled { false };

    for (auto _ : state)
    {
        const auto outcomes = job.render (workers, true, cancelled);

        for (const auto& outcome : outcomes)
            if (! outcome.done)
                state.SkipWithError (outcome.error.toRawUTF8());
    }

    state.counters["audio_s_per_s"] =
        benchmark::Counter (job.secondsOfAudio() * (double) state.iterations(), benchmark::Counter::kIsRate);
    folder.getFile().deleteRecursively();
}
} // namespace

BENCHMARK (batchJob)->Arg (1)->Arg (2)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (2);
