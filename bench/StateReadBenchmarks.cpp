// The cost of reading a 16 MiB state block from outside: refused for each hostile family, or loaded
// when it is a valid state padded with unknown elements.
#include "parameters/StateBlock.h"
#include "processor/BlorbsAudioProcessor.h"
#include "tests/HostileStates.h"

#include <benchmark/benchmark.h>

namespace
{
void readBlock (benchmark::State& state, std::string (*makeText)())
{
    const auto block = HostileStates::blockFromText (makeText());
    BlorbsAudioProcessor processor;

    for (auto _ : state)
        benchmark::DoNotOptimize (
            StateBlock::read (processor.parameters, block.getData(), (int) block.getSize()));

    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) block.getSize());
}

BENCHMARK_CAPTURE (readBlock, nesting16MiB, HostileStates::deepNesting)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readBlock, entities16MiB, HostileStates::entityFlood)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readBlock, unknownElements16MiB, HostileStates::unknownElements)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readBlock, endlessMarkup, HostileStates::endlessMarkup)->Unit (benchmark::kMillisecond);
} // namespace
